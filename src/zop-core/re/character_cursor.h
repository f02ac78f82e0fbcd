// A place in a text, kept both as a byte offset and as the number of characters before it.
#pragma once

#include <string_view>

#include "platform/utf8.h"

namespace zop::re {

/// Turns byte offsets in a text into counts of the characters before them, and back. Each costs the distance from the
/// last one, so the offsets of a run of matches, which go forward, cost one pass over the text.
class CharacterCursor {
 public:
  explicit CharacterCursor(std::string_view text) : text_(text) {}

  /// `offset` lies where a character begins.
  size_t index_of(size_t offset) {
    if (offset >= offset_) {
      index_ += count_code_points(text_.substr(offset_, offset - offset_));
    } else {
      index_ -= count_code_points(text_.substr(offset, offset_ - offset));
    }
    offset_ = offset;
    return index_;
  }

  /// `index` is at most the number of characters.
  size_t offset_of(size_t index) {
    for (; index_ < index; ++index_) offset_ += decode_utf8(text_.substr(offset_)).length;
    for (; index_ > index; --index_) {
      do {
        --offset_;
      } while (offset_ > 0 && is_continuation_byte(text_[offset_]));
    }
    return offset_;
  }

 private:
  std::string_view text_;
  size_t offset_ = 0;
  size_t index_ = 0;
};

}  // namespace zop::re
