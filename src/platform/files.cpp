#include "platform/files.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <optional>

#include "platform/pages.h"
#include "platform/try.h"

namespace zop {
namespace {

constexpr size_t READ_STEP = 64 * KIB;

template <class SystemCall>
IoResult<size_t> retry_if_interrupted(SystemCall call) {
  while (true) {
    if (const ssize_t result = call(); result >= 0) return static_cast<size_t>(result);
    if (errno != EINTR) return last_io_error();
  }
}

/// The system would take the text before a zero byte for the whole path.
bool is_usable_path(const std::string& path) { return !path.contains('\0'); }

/// A large file that has as many bytes as it claims, mapped rather than read: reading would clear and fill as many
/// fresh pages, which costs more than parsing them does.
std::optional<ByteBuffer> map_whole_file(int descriptor) {
  struct stat status;
  if (fstat(descriptor, &status) != 0 || !S_ISREG(status.st_mode) || status.st_size < off_t{LARGE_BUFFER_BYTES}) {
    return std::nullopt;
  }
  const auto size = static_cast<size_t>(status.st_size);
  std::optional<ByteBuffer> mapped = ByteBuffer::try_map_file(descriptor, size);
  // A file that is still growing is read to its end.
  uint8_t beyond;
  if (!mapped || pread(descriptor, &beyond, 1, status.st_size) != 0) return std::nullopt;
  return mapped;
}

}  // namespace

std::string IoError::text() const { return std::strerror(code); }

std::unexpected<IoError> last_io_error() { return std::unexpected(IoError{errno}); }

File::~File() {
  if (descriptor_ >= 0) ::close(descriptor_);
}

IoResult<File> File::open(const std::string& path, int flags, unsigned mode) {
  if (!is_usable_path(path)) return std::unexpected(IoError{EINVAL});
  return File(
      static_cast<int>(TRY(retry_if_interrupted([&] { return ::open(path.c_str(), flags | O_CLOEXEC, mode); }))));
}

IoResult<void> File::close() {
  if (::close(std::exchange(descriptor_, -1)) != 0) return last_io_error();
  return {};
}

IoResult<size_t> read_some(int descriptor, MutableBytes out) {
  return retry_if_interrupted([&] { return ::read(descriptor, out.data(), out.size()); });
}

IoResult<ByteBuffer> read_to_end(int descriptor) {
  ByteBuffer buffer;
  // With one byte to spare, the read that finds the end does not grow the buffer.
  if (struct stat status; fstat(descriptor, &status) == 0 && S_ISREG(status.st_mode)) {
    buffer.reserve(static_cast<size_t>(status.st_size) + 1);
  }
  while (true) {
    if (buffer.size() == buffer.capacity()) buffer.prepare(READ_STEP);
    const size_t count = TRY(read_some(descriptor, {buffer.end(), buffer.capacity() - buffer.size()}));
    if (count == 0) return buffer;
    buffer.commit(count);
  }
}

IoResult<ByteBuffer> read_file(const std::string& path, FileReading reading) {
  const File file = TRY(File::open(path, O_RDONLY));
  if (std::optional<ByteBuffer> mapped = map_whole_file(file.descriptor())) {
    if (reading.load_pages) load_pages(mapped->bytes());
    return std::move(*mapped);
  }
  return read_to_end(file.descriptor());
}

IoResult<void> write_all(int descriptor, Bytes bytes) {
  while (!bytes.empty()) {
    bytes = bytes.subspan(TRY(retry_if_interrupted([&] { return ::write(descriptor, bytes.data(), bytes.size()); })));
  }
  return {};
}

bool is_regular_file(const std::string& path) {
  struct stat status;
  return is_usable_path(path) && stat(path.c_str(), &status) == 0 && S_ISREG(status.st_mode);
}

}  // namespace zop
