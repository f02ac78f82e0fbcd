#include "platform/files.h"

#include <fcntl.h>
#include <poll.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>

#include "platform/pages.h"
#include "platform/try.h"

namespace zop {
namespace {

constexpr size_t READ_STEP = 64 * KIB;

/// Waits until a descriptor that is not ready for the call is; tells whether the call is worth making again.
bool wait_until_ready(int descriptor, short events) {
  pollfd ready{.fd = descriptor, .events = events, .revents = 0};
  return poll(&ready, 1, -1) >= 0 || errno == EINTR;
}

/// Makes the call until it goes through. A descriptor that its owner left non-blocking answers EAGAIN where a
/// blocking one would wait, and the wait is then made here; its flags are left alone, as other processes may share
/// them. Only a call that fails pays for this.
template <class SystemCall>
IoResult<size_t> retry_until_done(int descriptor, short events, SystemCall call) {
  while (true) {
    if (const ssize_t result = call(); result >= 0) return static_cast<size_t>(result);
    if (errno == EINTR) continue;
    if ((errno != EAGAIN && errno != EWOULDBLOCK) || !wait_until_ready(descriptor, events)) return last_io_error();
  }
}

template <class SystemCall>
IoResult<size_t> retry_if_interrupted(SystemCall call) {
  while (true) {
    if (const ssize_t result = call(); result >= 0) return static_cast<size_t>(result);
    if (errno != EINTR) return last_io_error();
  }
}

/// The system would take the text before a zero byte for the whole path.
bool is_usable_path(const std::string& path) { return !path.contains('\0'); }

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
  return retry_until_done(descriptor, POLLIN, [&] { return ::read(descriptor, out.data(), out.size()); });
}

bool is_regular_descriptor(int descriptor, size_t* size) {
  struct stat status;
  if (fstat(descriptor, &status) != 0 || !S_ISREG(status.st_mode)) return false;
  if (size) *size = static_cast<size_t>(status.st_size);
  return true;
}

IoResult<ByteBuffer> read_to_end(int descriptor) {
  ByteBuffer buffer;
  // With one byte to spare, the read that finds the end does not grow the buffer.
  if (size_t size = 0; is_regular_descriptor(descriptor, &size)) buffer.reserve(size + 1);
  while (true) {
    if (buffer.size() == buffer.capacity()) buffer.prepare(READ_STEP);
    const size_t count = TRY(read_some(descriptor, {buffer.end(), buffer.capacity() - buffer.size()}));
    if (count == 0) return buffer;
    buffer.commit(count);
  }
}

IoResult<ByteBuffer> read_file(const std::string& path) {
  const File file = TRY(File::open(path, O_RDONLY));
  return read_to_end(file.descriptor());
}

std::optional<MappedFile> MappedFile::map(int descriptor) {
  size_t size = 0;
  if (!is_regular_descriptor(descriptor, &size) || size == 0) return std::nullopt;
  uint8_t* pages = map_file_pages(descriptor, size);
  if (!pages) return std::nullopt;
  return MappedFile(pages, size, descriptor);
}

MappedFile::~MappedFile() {
  if (pages_) unmap_file_pages(pages_, size_);
}

bool MappedFile::was_cut() const {
  size_t size = 0;
  return file_pages_were_cut(pages_) || !is_regular_descriptor(descriptor_, &size) || size < size_;
}

IoResult<void> write_all(int descriptor, Bytes bytes) {
  while (!bytes.empty()) {
    bytes = bytes.subspan(
        TRY(retry_until_done(descriptor, POLLOUT, [&] { return ::write(descriptor, bytes.data(), bytes.size()); })));
  }
  return {};
}

bool names_a_file(const std::string& path) {
  struct stat status;
  return is_usable_path(path) && stat(path.c_str(), &status) == 0 && !S_ISDIR(status.st_mode);
}

}  // namespace zop
