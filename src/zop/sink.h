#pragma once

#include <optional>

#include "platform/byte_buffer.h"
#include "platform/files.h"

namespace zop {

/// Buffers the output for a file descriptor. The first failure to write is reported, and nothing is written after it.
class Sink {
 public:
  /// The descriptor stays the caller's.
  explicit Sink(int descriptor) : descriptor_(descriptor) {}

  /// For appending; the bytes go out with the next flush.
  ByteBuffer& buffer() { return buffer_; }

  // These tell whether all has gone well so far.
  bool write(Bytes bytes);
  bool flush();
  bool flush_if_full() { return buffer_.size() < FULL_SIZE ? !failed_ : flush(); }

  bool has_failed() const { return failed_; }

  /// These bound the bytes of one output, so that one that running out of memory cuts short can be taken back.
  void begin_output() { output_start_ = sent_ + buffer_.size(); }
  void end_output() { output_start_.reset(); }
  /// Drops what is still buffered of an output that was begun and not ended; what has gone out cannot be recalled.
  void drop_unfinished_output();

 private:
  static constexpr size_t FULL_SIZE = 8 * KIB;

  bool send(Bytes bytes);

  int descriptor_;
  ByteBuffer buffer_;
  uint64_t sent_ = 0;  ///< bytes handed to the descriptor so far
  std::optional<uint64_t> output_start_;
  bool failed_ = false;
};

/// Reports a failure to write, flush or close the output; tells whether there was none.
bool check_written(const IoResult<void>& result);

}  // namespace zop
