#pragma once

#include <expected>
#include <optional>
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

/// Reads what is available, up to the size of `out`, waiting for it as on a blocking descriptor; 0 is the end of the
/// file.
IoResult<size_t> read_some(int descriptor, MutableBytes out);

/// Reads until the end of the file, whatever size it claims to have.
IoResult<ByteBuffer> read_to_end(int descriptor);

/// The whole of a file of any kind, read as far as it goes.
IoResult<ByteBuffer> read_file(const std::string& path);

/// The bytes of a regular file, mapped so that a reader can go straight to the few ranges it wants, and each page is
/// read only when it is touched. Another program may cut the file short meanwhile; what was read must then be thrown
/// away, which `was_cut` tells.
class MappedFile {
 public:
  /// Nothing when `descriptor` is no regular file, or the kernel refuses. The descriptor must stay open as long as the
  /// mapping is asked `was_cut`.
  static std::optional<MappedFile> map(int descriptor);
  MappedFile(MappedFile&& other) noexcept
      : pages_(std::exchange(other.pages_, nullptr)), size_(other.size_), descriptor_(other.descriptor_) {}
  MappedFile& operator=(MappedFile&& other) noexcept {
    std::swap(pages_, other.pages_);
    std::swap(size_, other.size_);
    std::swap(descriptor_, other.descriptor_);
    return *this;
  }
  ~MappedFile();

  Bytes bytes() const { return {pages_, size_}; }
  /// Whether the file is now shorter than it was when it was mapped, or a page was found beyond its end.
  bool was_cut() const;

 private:
  MappedFile(uint8_t* pages, size_t size, int descriptor) : pages_(pages), size_(size), descriptor_(descriptor) {}

  uint8_t* pages_;
  size_t size_;
  int descriptor_;
};

/// Whether the descriptor is that of a regular file; if so, `size` is its size.
bool is_regular_descriptor(int descriptor, size_t* size = nullptr);

/// Writes all of `bytes`, waiting for room as on a blocking descriptor.
IoResult<void> write_all(int descriptor, Bytes bytes);

/// Whether the path leads to a file that is no folder: a regular one, or a pipe or device to read as it comes. Follows
/// symbolic links.
bool names_a_file(const std::string& path);

}  // namespace zop
