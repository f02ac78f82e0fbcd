#pragma once

#include <expected>
#include <string>
#include <utility>

#include "platform/byte_buffer.h"

namespace zop {

/// A failed system call.
struct IoError {
  int code;  ///< the value of `errno`

  std::string text() const;
};

template <class T>
using IoResult = std::expected<T, IoError>;

/// The failure that `errno` tells of.
std::unexpected<IoError> last_io_error();

/// An open file descriptor, closed with its owner.
class File {
 public:
  explicit File(int descriptor) : descriptor_(descriptor) {}
  File(File&& other) noexcept : descriptor_(std::exchange(other.descriptor_, -1)) {}
  File& operator=(File&& other) noexcept {
    std::swap(descriptor_, other.descriptor_);
    return *this;
  }
  ~File();

  /// `flags` and `mode` are those of open(2).
  static IoResult<File> open(const std::string& path, int flags, unsigned mode = 0666);

  int descriptor() const { return descriptor_; }

  /// Closing can be the moment at which an earlier write turns out to have failed.
  IoResult<void> close();

 private:
  int descriptor_;
};

/// Reads what is available, up to the size of `out`; 0 is the end of the file.
IoResult<size_t> read_some(int descriptor, MutableBytes out);

/// Reads until the end of the file, whatever size it claims to have.
IoResult<ByteBuffer> read_to_end(int descriptor);

struct FileReading {
  /// A large file is mapped. Its pages are then read at once, unless this is off: each is then read from the file when
  /// it is first touched, so that a reader that looks at a few ranges costs only those.
  bool load_pages = true;
};
IoResult<ByteBuffer> read_file(const std::string& path, FileReading reading = {});

IoResult<void> write_all(int descriptor, Bytes bytes);

/// Follows symbolic links.
bool is_regular_file(const std::string& path);

}  // namespace zop
