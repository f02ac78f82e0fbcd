// Strings as the language sees them: invalid UTF-8 is never an error, and reads as replacement characters.
#pragma once

#include <string_view>

#include "vemk/value/value.h"

namespace zop {

/// `text` itself if it is valid UTF-8, else a copy with a replacement character for each invalid sequence.
String lossy_text(const String& text);

/// The length of the lossy text in characters.
size_t character_count(const String& text);

/// The characters of the lossy text from `from` up to `to`, which are in range.
String slice_characters(const String& text, size_t from, size_t to);

/// The offset of the first `needle` at or after `from`, or `npos`; in linear time.
size_t find_bytes(std::string_view text, std::string_view needle, size_t from = 0);

/// The pieces between separators, or the characters if the separator is empty. An empty text has no pieces.
Array split_string(const String& text, std::string_view separator);

}  // namespace zop
