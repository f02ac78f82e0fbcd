/*
 * Counts characters in one pass by their first bytes, and marks every STRIDE-th as a starting
 * point for later walks.
 */
#include "vemk/value/char_index.h"

#include "platform/utf8.h"

namespace zop {

CharIndex::CharIndex(std::string_view text, bool valid) {
  if (!valid) {
    lossy_ = utf8_lossy(text);
    text = lossy_;
  }
  marks_.reserve(text.size() / STRIDE + 1);
  for (size_t at = 0; at < text.size(); ++at) {
    if (is_continuation_byte(text[at])) continue;
    if (count_ % STRIDE == 0) marks_.push_back(at);
    ++count_;
  }
}

size_t CharIndex::offset(std::string_view text, size_t position) const {
  // With 256 characters only 0 and 128 have marks, so the end has none to look up.
  if (position == count_) return text.size();
  size_t at = marks_[position / STRIDE];
  for (size_t left = position % STRIDE; left > 0; --left) {
    ++at;
    while (is_continuation_byte(text[at])) ++at;
  }
  return at;
}

}  // namespace zop
