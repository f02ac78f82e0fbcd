#include "zop/input_buffer.h"

#include <unistd.h>

#include <algorithm>

#include "platform/arithmetic.h"
#include "platform/utf8.h"

namespace zop {
namespace {

constexpr size_t READ_WINDOW = 64 * KIB;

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

Fallible<void> InputBuffer::fill(size_t minimum) {
  if (position_ > rest().size()) drop_consumed();
  for (size_t added = 0; open_ && added < minimum;) {
    const IoResult<size_t> count = read_some(STDIN_FILENO, {buffer_.prepare(READ_WINDOW), READ_WINDOW});
    open_ = count.value_or(0) > 0;
    buffer_.commit(TRY(explained(count)));
    added += *count;
  }
  return {};
}

Fallible<void> InputBuffer::fill_for_retry() { return fill(rest().size() < READ_WINDOW ? 1 : rest().size()); }

void InputBuffer::drop_consumed() {
  const Bytes kept = as_bytes(rest());
  if (buffer_.capacity() >= LARGE_BUFFER_BYTES && kept.empty()) {
    buffer_ = ByteBuffer();
  } else {
    std::ranges::copy(kept, buffer_.begin());
    buffer_.resize(kept.size());
  }
  dropped_ += std::exchange(position_, 0);
}

bool InputBuffer::has_newline() {
  const size_t found = rest().find('\n', saturating_sub(newline_search_, offset()));
  newline_search_ = offset() + std::min(found, rest().size());
  return found != std::string_view::npos;
}

}  // namespace zop
