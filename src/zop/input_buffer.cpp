#include "zop/input_buffer.h"

#include <fcntl.h>
#include <unistd.h>

#include <algorithm>

#include "platform/arithmetic.h"
#include "platform/utf8.h"

namespace zop {
namespace {

/// A pipe is read in steps of this, and a regular file in steps of at least this, as large as its reader asks for.
constexpr size_t READ_WINDOW = 64 * KIB;

}  // namespace

std::string input_name(std::string_view path) { return path == STANDARD_INPUT ? "<stdin>" : utf8_lossy(path); }

// Read as any input is, so that a file cut short meanwhile fails rather than give bytes that it no longer holds.
Fallible<ByteBuffer> read_input_file(const std::string& path) { return read_whole_input(TRY(InputBuffer::open(path))); }

Fallible<ByteBuffer> read_whole_input(InputBuffer input) {
  TRY(input.fill_to_end());
  return std::move(input).take_rest();
}

Fallible<InputBuffer> InputBuffer::open(const std::string& path) {
  std::unique_ptr<InputSource> source;
  if (path == STANDARD_INPUT) {
    source = descriptor_source(std::nullopt, STDIN_FILENO);
  } else {
    File file = TRY(explained(File::open(path, O_RDONLY), "Could not open", path));
    const int descriptor = file.descriptor();
    source = descriptor_source(std::move(file), descriptor);
  }
  Fallible<InputBuffer> input = open(std::move(source), input_name(path));
  if (!input) return failure("Could not open {}: {}", path == STANDARD_INPUT ? input_name(path) : path, input.error());
  return input;
}

Fallible<InputBuffer> InputBuffer::open(std::unique_ptr<InputSource> source, std::string name) {
  InputBuffer input{ByteBuffer()};
  input.name_ = std::move(name);
  input.source_ = std::move(source);
  input.regular_ = input.source_->is_regular(&input.file_size_);
  if (input.regular_) input.read_to_ = input.file_start_ = input.source_->position();
  input.open_ = true;
  TRY(input.fill());
  return input;
}

InputBuffer::Lending InputBuffer::lend() const {
  return {.store = buffer_, .min_bytes = std::max(MIN_LENT_BYTES, buffer_->size() / 2)};
}

// A pipe gives what it holds at once, however much room a read offers, so all the room that the buffer has to spare is
// offered: a writer that has gone ahead is caught up with in a read or two, each of which wakes it once. A regular file
// whose size says that the room to spare holds the rest of it is read into that room, rather than into a buffer grown
// for the read that finds its end.
Fallible<size_t> InputBuffer::read_once(size_t window) {
  if (!regular_ && before_waiting_) before_waiting_();
  ByteBuffer& buffer = writable_buffer();
  const size_t spare = buffer.capacity() - buffer.size();
  if (!regular_) {
    window = std::max(window, spare);
  } else if (unread_file_bytes() < spare) {
    window = std::min(window, spare);
  }
  const IoResult<size_t> count = source_->read({buffer.prepare(window), window});
  const bool at_end = count.value_or(0) == 0;
  Fallible<bool> ends_here = false;
  if (count && regular_ && (!at_end || read_to_ < file_size_)) ends_here = check_not_cut(read_to_ + *count);
  if (at_end || !ends_here || *ends_here) {
    open_ = false;
    source_.reset();
    TRY(ends_here);
  }
  TRY(explained(count));
  read_to_ += *count;
  last_read_bytes_ = *count;
  if (head_.size() < HEAD_BYTES) head_.append(as_text({buffer.end(), std::min(*count, HEAD_BYTES - head_.size())}));
  buffer.commit(*count);
  return *count;
}

// Another program may cut a regular file while it is read. A read under way then hands zeros for the bytes that were
// cut off, which only the file's size after it tells; and a read at the end gives nothing, wherever that end lies now,
// so that an end before bytes that were skipped, having been read from the file's pages, seems a clean end between two
// values, unless all that the file held when it was opened had been read. A size that the bytes so far reach is the end
// that the next read would find, which is then not made.
Fallible<bool> InputBuffer::check_not_cut(uint64_t taken) const {
  size_t size = 0;
  if (!source_->is_regular(&size) || size > taken) return false;
  if (size == taken) return true;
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

bool InputBuffer::can_read_within(int timeout_ms) {
  if (timeout_ms > 0 && open_ && !regular_ && before_waiting_) before_waiting_();
  return !open_ || regular_ || source_->can_read_within(timeout_ms);
}

uint64_t InputBuffer::unread_file_bytes() const { return open_ && regular_ ? saturating_sub(file_size_, read_to_) : 0; }

// Of a regular file, what is left of it is read in one step, into a buffer of its size.
Fallible<void> InputBuffer::fill_to_end() {
  if (!open_) return {};
  if (position_ > rest().size()) drop_consumed();
  if (size_t size = 0; source_->is_regular(&size)) {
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
  if (source_) source_->skip(unread);
  read_to_ += unread;
}

ByteBuffer InputBuffer::take_rest() && {
  if (position_ == 0 && buffer_.use_count() == 1) return std::move(*buffer_);
  return ByteBuffer(as_bytes(rest()));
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

std::unique_ptr<InputPages> InputBuffer::map_file(uint64_t min_size) const {
  size_t size = 0;
  if (!open_ || !source_->is_regular(&size) || saturating_sub(size, file_start_) < min_size) return nullptr;
  return source_->map();
}

}  // namespace zop
