/*
 * Gathers small writes in a buffer, sends large ones straight on after it, and stays failed after
 * the first error.
 */
#include "zop/sink.h"

#include "zop/messages.h"

namespace zop {

bool Sink::write(Bytes bytes) {
  if (bytes.size() >= FULL_SIZE) return flush() && send(bytes);
  buffer_.append(bytes);
  return !failed_;
}

bool Sink::flush() {
  send(buffer_);
  buffer_.clear();
  return !failed_;
}

void Sink::drop_unfinished_output() {
  // With a start at 100 and 60 bytes sent, the first 40 buffered bytes belong to earlier outputs
  // and stay.
  if (output_start_) buffer_.resize(*output_start_ >= sent_ ? *output_start_ - sent_ : 0);
  output_start_.reset();
}

bool Sink::send(Bytes bytes) {
  sent_ += bytes.size();
  failed_ = failed_ || !check_written(write_all(descriptor_, bytes));
  return !failed_;
}

bool check_written(const IoResult<void>& result) {
  if (!result) eprint_error(result.error().text());
  return result.has_value();
}

}  // namespace zop
