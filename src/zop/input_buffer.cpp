#include "zop/input_buffer.h"

#include <fcntl.h>
#include <poll.h>
#include <unistd.h>

#include <algorithm>

#include "platform/arithmetic.h"
#include "platform/utf8.h"

namespace zop {
namespace {

/// The room that a pipe is asked to give its writer; the kernel may give less.
constexpr size_t PIPE_BYTES = 1 * MIB;

/// A pipe is read in steps of this, and a regular file in steps of at least this, as large as its reader asks for.
constexpr size_t READ_WINDOW = 64 * KIB;

}  // namespace

std::string input_name(std::string_view path) { return path == STANDARD_INPUT ? "<stdin>" : utf8_lossy(path); }

Fallible<ByteBuffer> read_input_file(const std::string& path) {
  if (path != STANDARD_INPUT) return explained(read_file(path), "Could not open", path);
  return explained(read_to_end(STDIN_FILENO), "Could not open", input_name(path));
}

Fallible<InputBuffer> InputBuffer::open(const std::string& path) {
  InputBuffer input{ByteBuffer()};
  input.name_ = input_name(path);
  if (path == STANDARD_INPUT) {
    input.descriptor_ = STDIN_FILENO;
  } else {
    input.file_ = TRY(explained(File::open(path, O_RDONLY), "Could not open", path));
    input.descriptor_ = input.file_->descriptor();
    posix_fadvise(input.descriptor_, 0, 0, POSIX_FADV_SEQUENTIAL);
  }
  input.regular_ = is_regular_descriptor(input.descriptor_, &input.file_size_);
  // Standard input may begin anywhere in its file.
  if (input.regular_ && !input.file_)
    input.read_to_ = static_cast<uint64_t>(std::max<off_t>(0, lseek(STDIN_FILENO, 0, SEEK_CUR)));
  // A writer that fills a pipe's few pages waits for the reader to empty them, and the reader then waits for the writer
  // to be woken: with room for more, each is busy while the other is.
  if (!input.regular_) fcntl(input.descriptor_, F_SETPIPE_SZ, static_cast<int>(PIPE_BYTES));
  input.open_ = true;
  if (Fallible<void> filled = input.fill(); !filled) {
    return failure("Could not open {}: {}", path == STANDARD_INPUT ? input_name(path) : path, filled.error());
  }
  return input;
}

InputBuffer::Lending InputBuffer::lend() const {
  return {.store = buffer_, .min_bytes = std::max(MIN_LENT_BYTES, buffer_->size() / 2)};
}

Fallible<size_t> InputBuffer::read_once(size_t window) {
  ByteBuffer& buffer = writable_buffer();
  const IoResult<size_t> count = read_some(descriptor_, {buffer.prepare(window), window});
  if (count.value_or(0) == 0) {
    const Fallible<void> whole = count ? check_not_cut() : Fallible<void>();
    open_ = false;
    file_.reset();
    TRY(whole);
  }
  TRY(explained(count));
  read_to_ += *count;
  if (head_.size() < HEAD_BYTES) head_.append(as_text({buffer.end(), std::min(*count, HEAD_BYTES - head_.size())}));
  buffer.commit(*count);
  return *count;
}

// A read at the end of a regular file gives nothing, wherever that end lies now. If it lies before bytes that were
// skipped over, having been read from the file's pages, another program cut the file behind the reader, and what
// seems a clean end between two values is none, unless all that the file held when it was opened had been read.
Fallible<void> InputBuffer::check_not_cut() const {
  size_t size = 0;
  if (!regular_ || read_to_ >= file_size_ || !is_regular_descriptor(descriptor_, &size)) return {};
  if (size >= read_to_) return {};
  return failure("{} was cut to {} bytes while it was read", name_, size);
}

// Growing the buffer would move the bytes that a value views.
ByteBuffer& InputBuffer::writable_buffer() {
  if (buffer_.use_count() > 1) drop_consumed();
  return *buffer_;
}

Fallible<void> InputBuffer::fill(size_t minimum) {
  if (position_ > rest().size()) drop_consumed();
  for (size_t added = 0; open_ && added < minimum;) {
    added += TRY(read_once(regular_ ? std::max(READ_WINDOW, minimum - added) : READ_WINDOW));
  }
  return {};
}

bool InputBuffer::can_read_within(int timeout_ms) const {
  if (!open_ || regular_) return true;
  pollfd descriptor{.fd = descriptor_, .events = POLLIN, .revents = 0};
  // A descriptor that cannot be polled is read as it always is, by waiting in the read.
  return poll(&descriptor, 1, timeout_ms) != 0;
}

uint64_t InputBuffer::unread_file_bytes() const { return open_ && regular_ ? saturating_sub(file_size_, read_to_) : 0; }

// Of a regular file, what is left of it is read in one step, into a buffer of its size.
Fallible<void> InputBuffer::fill_to_end() {
  if (!open_) return {};
  if (position_ > rest().size()) drop_consumed();
  if (size_t size = 0; is_regular_descriptor(descriptor_, &size)) {
    ByteBuffer& buffer = writable_buffer();
    buffer.reserve(buffer.size() + saturating_sub(size, offset() + rest().size()) + 1);
  }
  while (open_) TRY(read_once(std::max(READ_WINDOW, buffer_->capacity() - buffer_->size())));
  return {};
}

void InputBuffer::drop_consumed() {
  const Bytes kept = as_bytes(rest());
  if (buffer_.use_count() > 1 || (buffer_->capacity() >= LARGE_BUFFER_BYTES && kept.empty())) {
    buffer_ = std::make_shared<ByteBuffer>(kept);
  } else {
    std::ranges::copy(kept, buffer_->begin());
    buffer_->resize(kept.size());
  }
  dropped_ += std::exchange(position_, 0);
}

void InputBuffer::skip_unread(uint64_t count) {
  const uint64_t unread = count - rest().size();
  dropped_ += buffer_->size() + unread;
  position_ = 0;
  if (buffer_.use_count() > 1) {
    buffer_ = std::make_shared<ByteBuffer>();
  } else {
    buffer_->clear();
  }
  lseek(descriptor_, static_cast<off_t>(unread), SEEK_CUR);
  read_to_ += unread;
}

void InputBuffer::put_back(std::string_view bytes) {
  auto joined = std::make_shared<ByteBuffer>();
  joined->reserve(bytes.size() + rest().size());
  joined->append(as_bytes(bytes));
  joined->append(as_bytes(rest()));
  dropped_ = offset() - bytes.size();
  position_ = 0;
  buffer_ = std::move(joined);
  newline_search_ = std::min(newline_search_, dropped_);
}

bool InputBuffer::has_newline() {
  const size_t found = rest().find('\n', saturating_sub(newline_search_, offset()));
  newline_search_ = offset() + std::min(found, rest().size());
  return found != std::string_view::npos;
}

// Standard input may begin anywhere in its file, and is left to be read as it comes.
std::optional<MappedFile> InputBuffer::map_file(uint64_t min_size) const {
  size_t size = 0;
  if (!open_ || !file_ || !is_regular_descriptor(file_->descriptor(), &size) || size < min_size) return std::nullopt;
  return MappedFile::map(file_->descriptor());
}

}  // namespace zop
