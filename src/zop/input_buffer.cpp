#include "zop/input_buffer.h"

#include <unistd.h>

#include <algorithm>

#include "platform/arithmetic.h"
#include "platform/utf8.h"

namespace zop {
namespace {

constexpr size_t READ_WINDOW = 64 * KIB;

/// Smaller payloads are copied, which costs less than keeping a buffer for them.
constexpr size_t MIN_LENT_BYTES = 1 * MIB;

}  // namespace

std::string input_name(std::string_view path) { return path == STANDARD_INPUT ? "<stdin>" : utf8_lossy(path); }

Fallible<ByteBuffer> read_input_file(const std::string& path, FileReading reading) {
  if (path != STANDARD_INPUT) return explained(read_file(path, reading), "Could not open", path);
  return explained(read_to_end(STDIN_FILENO));
}

Fallible<InputBuffer> InputBuffer::open(const std::string& path) {
  if (path != STANDARD_INPUT) return InputBuffer(TRY(read_input_file(path, {.load_pages = false})));
  InputBuffer input{ByteBuffer()};
  input.open_ = true;
  TRY(input.fill());
  return input;
}

InputBuffer::Lending InputBuffer::lend() const {
  if (buffer_->maps_file()) return {};
  return {.store = buffer_, .min_bytes = std::max(MIN_LENT_BYTES, buffer_->size() / 2)};
}

Fallible<void> InputBuffer::fill(size_t minimum) {
  // Values may hold views of the bytes, which a refill would move.
  if (position_ > rest().size() || (open_ && buffer_.use_count() > 1)) drop_consumed();
  for (size_t added = 0; open_ && added < minimum;) {
    const IoResult<size_t> count = read_some(STDIN_FILENO, {buffer_->prepare(READ_WINDOW), READ_WINDOW});
    open_ = count.value_or(0) > 0;
    buffer_->commit(TRY(explained(count)));
    added += *count;
  }
  return {};
}

Fallible<void> InputBuffer::fill_for_retry() { return fill(rest().size() < READ_WINDOW ? 1 : rest().size()); }

void InputBuffer::drop_consumed() {
  const Bytes kept = as_bytes(rest());
  if (buffer_.use_count() > 1 || (buffer_->capacity() >= LARGE_BUFFER_BYTES && kept.empty())) {
    buffer_ = std::make_shared<ByteBuffer>(kept);
  } else {
    std::ranges::copy(kept, buffer_->begin());
    buffer_->resize(kept.size());
  }
  dropped_ += std::exchange(position_, 0);
  // Bytes that were moved have been written, and must not be given back to the file.
  next_window_ = SIZE_MAX;
}

// The rest of a file never grows, so it holds a line feed as long as the file's last one lies ahead. Nearly every file
// shows that in its last page; pages that the search goes through on the way are given back.
size_t InputBuffer::find_end_of_lines() {
  const std::string_view text = buffer_->text();
  for (size_t end = text.size(); end > 0;) {
    const size_t start = saturating_sub(end, FILE_WINDOW_BYTES) / PAGE_BYTES * PAGE_BYTES;
    if (const size_t found = text.substr(start, end - start).rfind('\n'); found != std::string_view::npos) {
      return start + found + 1;
    }
    unload_outside_window(start, end);
    end = start;
  }
  return 0;
}

void InputBuffer::unload_outside_window(size_t start, size_t end) {
  const Bytes bytes = buffer_->bytes();
  if (start < unloaded_) unload_pages(bytes.subspan(start, std::min(end, unloaded_) - start));
  if (end > loaded_) unload_pages(bytes.subspan(std::max(start, loaded_), end - std::max(start, loaded_)));
}

void InputBuffer::move_window() {
  const Bytes bytes = buffer_->bytes();
  const size_t consumed = position_ - position_ % PAGE_BYTES;
  unload_pages(bytes.subspan(unloaded_, consumed - unloaded_));
  unloaded_ = consumed;
  const size_t end = std::min(bytes.size(), position_ + FILE_WINDOW_BYTES);
  const size_t start = std::min(std::max(loaded_, position_), end);
  load_pages(bytes.subspan(start, end - start));
  // The kernel reads the next window while this one is parsed.
  read_pages_ahead(bytes.subspan(end, std::min(bytes.size() - end, FILE_WINDOW_BYTES)));
  loaded_ = end;
  next_window_ = position_ + FILE_WINDOW_BYTES / 2;
}

bool InputBuffer::has_newline() {
  if (is_windowed()) {
    if (!end_of_lines_) end_of_lines_ = find_end_of_lines();
    return position_ < *end_of_lines_;
  }
  const size_t found = rest().find('\n', saturating_sub(newline_search_, offset()));
  newline_search_ = offset() + std::min(found, rest().size());
  return found != std::string_view::npos;
}

}  // namespace zop
