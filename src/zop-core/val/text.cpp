/*
 * Counts, slices, searches and splits strings by characters or bytes. Character operations take
 * the cheapest way open to them: byte positions for ASCII, then the string's `CharIndex` if it has
 * one, and else a scan of the lossy text. Searching and splitting at a separator work on the raw
 * bytes.
 */
#include "zop-core/val/text.h"

#include <cstring>

#include "platform/utf8.h"
#include "vemk/value/char_index.h"

namespace zop {
namespace {

/// The number of bytes that the first `count` characters of valid text take.
size_t characters_size(std::string_view text, size_t count) {
  // `count` must not exceed the characters in the text, as each one adds at least a byte even past
  // the end.
  size_t size = 0;
  for (; count > 0; --count) {
    ++size;
    while (size < text.size() && is_continuation_byte(text[size])) ++size;
  }
  return size;
}

Array split_characters(std::string_view text) {
  Array characters;
  characters.reserve_extra(count_code_points(text));
  while (!text.empty()) {
    const size_t size = characters_size(text, 1);
    characters.push_back(String(text.substr(0, size)));
    text.remove_prefix(size);
  }
  return characters;
}

}  // namespace

String lossy_text(const String& text) { return text.is_utf8() ? text : String(utf8_lossy(text)); }

size_t character_count(const String& text) {
  if (text.is_ascii()) return text.size();
  if (const CharIndex* index = text.char_index()) return index->count();
  return count_code_points(lossy_text(text));
}

String slice_characters(const String& text, size_t from, size_t to) {
  if (text.is_ascii()) return String(text.view().substr(from, to - from));
  if (const CharIndex* index = text.char_index()) {
    const std::string_view characters = index->text(text);
    const size_t start = index->offset(characters, from);
    return String(characters.substr(start, index->offset(characters, to) - start));
  }
  // The repaired copy must live until the result is built, because `rest` points into it.
  const String valid = lossy_text(text);
  const std::string_view rest = valid.view().substr(characters_size(valid, from));
  // The second scan starts where the first ended, so it counts just `to - from` characters.
  return String(rest.substr(0, characters_size(rest, to - from)));
}

size_t find_bytes(std::string_view text, std::string_view needle, size_t from) {
  // Without this the remaining length would wrap round. An offset equal to the size is allowed,
  // and is what a separator at the end leads to.
  if (from > text.size()) return std::string_view::npos;
  const void* match = memmem(text.data() + from, text.size() - from, needle.data(), needle.size());
  return match ? static_cast<size_t>(static_cast<const char*>(match) - text.data()) : std::string_view::npos;
}

Array split_string(const String& text, std::string_view separator) {
  if (text.empty() || separator.empty()) return split_characters(lossy_text(text));
  Array pieces;
  for (size_t start = 0;;) {
    const size_t end = find_bytes(text, separator, start);
    // After the last separator `end` is `npos`, and `substr` cuts the huge length down to the
    // rest. "a,b," gives "a", "b" and an empty piece.
    pieces.push_back(String(text.view().substr(start, end - start)));
    if (end == std::string_view::npos) return pieces;
    start = end + separator.size();
  }
}

}  // namespace zop
