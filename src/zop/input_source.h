#pragma once

#include <chrono>
#include <cstdint>
#include <memory>
#include <optional>

#include "platform/bytes.h"
#include "platform/files.h"

namespace zop {

/// The pages of a regular file, mapped whole, so that a reader can go straight to the few ranges it wants.
class InputPages {
 public:
  virtual ~InputPages() = default;

  virtual Bytes bytes() const = 0;
  /// Whether the file has lost pages since it was mapped, so that what was read of them may be zeros it never held.
  virtual bool was_cut() const = 0;
};

/// Where the bytes of one input come from. Every read, size, mapping and wait of the reader goes through this, and so
/// does the clock that paces its attempts, so that tests can bring a file that changes, or a writer that pauses, at
/// the very call they choose.
class InputSource {
 public:
  using Clock = std::chrono::steady_clock;

  virtual ~InputSource() = default;

  /// Reads what is available, up to the size of `out`; 0 is the end.
  virtual IoResult<size_t> read(MutableBytes out) = 0;
  /// Whether the input is a regular file; if so, `size` is its size now.
  virtual bool is_regular(size_t* size = nullptr) const = 0;
  /// Of a regular file, where the next read begins.
  virtual uint64_t position() const = 0;
  /// Moves the reads of a regular file on by `count` bytes, which were read from its pages.
  virtual void skip(uint64_t count) = 0;
  /// All of a regular file from where the input begins in it, which for standard input may lie anywhere; nothing for
  /// any other input, or if the system refuses.
  virtual std::unique_ptr<InputPages> map() const = 0;
  /// Whether a read would give bytes, or the end of the input, within `timeout_ms` (0 asks without waiting).
  virtual bool can_read_within(int timeout_ms) const = 0;
  virtual Clock::time_point now() const = 0;
};

/// Reads the descriptor of `file`, or `descriptor` if there is no file, which is then left open.
std::unique_ptr<InputSource> descriptor_source(std::optional<File> file, int descriptor);

}  // namespace zop
