/*
 * Decodes, encodes, checks and trims UTF-8. A malformed sequence decodes to a replacement
 * character with a length of at least 1, so a loop that advances by that length cannot stall. The
 * validity scan skips runs of ASCII in bulk and decodes the other characters one by one.
 */
#include "platform/utf8.h"

#include <algorithm>

#include "platform/bytes.h"

namespace zop {

Utf8Char decode_utf8_sequence(std::string_view text) {
  const auto lead = static_cast<uint8_t>(text.front());
  // ASCII would be rejected here too, so the caller must deal with it first, as `decode_utf8`
  // does.
  if (lead < 0xC2 || lead > 0xF4) return {REPLACEMENT_CHARACTER, 1, false};
  const uint8_t length = lead < 0xE0 ? 2 : lead < 0xF0 ? 3 : 4;
  // A narrower range for the second byte rules out overlong forms, surrogates and codes beyond U+10FFFF.
  uint8_t lowest = lead == 0xE0 ? 0xA0 : lead == 0xF0 ? 0x90 : 0x80;
  uint8_t highest = lead == 0xED ? 0x9F : lead == 0xF4 ? 0x8F : 0xBF;
  // The mask keeps the payload of the lead byte: 0x1F, 0x0F or 0x07 for a length of 2, 3 or 4.
  char32_t code = lead & (0x7F >> length);
  for (uint8_t i = 1; i < length; ++i) {
    // A missing byte counts as 0, which is below each range, so cut-off text fails with the number
    // of bytes present: a final E2 82 gives length 2.
    const auto byte = static_cast<uint8_t>(i < text.size() ? text[i] : 0);
    if (byte < lowest || byte > highest) return {REPLACEMENT_CHARACTER, i, false};
    code = code << 6 | (byte & 0x3F);
    lowest = 0x80;
    highest = 0xBF;
  }
  return {code, length, true};
}

size_t encode_utf8(char32_t code, char* out) {
  if (code < 0x80) {
    out[0] = static_cast<char>(code);
    return 1;
  }
  const size_t length = code < 0x800 ? 2 : code < 0x10000 ? 3 : 4;
  for (size_t i = length - 1; i > 0; --i, code >>= 6) out[i] = static_cast<char>(0x80 | (code & 0x3F));
  // Only the lead byte's bits are left in `code`, and the cast drops all above the low byte.
  // U+20AC gives 0x1FE0 | 0x2, stored as 0xE2.
  out[0] = static_cast<char>(0xFF00 >> length | code);
  return length;
}

size_t ascii_prefix_length(std::string_view text) {
  constexpr uint64_t HIGH_BITS = 0x8080808080808080;
  size_t i = 0;
  while (text.size() - i >= 8 && (load_le<uint64_t>(text.data() + i) & HIGH_BITS) == 0) i += 8;
  while (i < text.size() && static_cast<uint8_t>(text[i]) < 0x80) ++i;
  return i;
}

size_t valid_utf8_length(std::string_view text) {
  size_t i = 0;
  while (i < text.size()) {
    if (static_cast<uint8_t>(text[i]) < 0x80) {
      i += ascii_prefix_length(text.substr(i));
    } else if (const Utf8Char next = decode_utf8_sequence(text.substr(i)); next.valid) {
      i += next.length;
    } else {
      break;
    }
  }
  return i;
}

std::string utf8_lossy(std::string_view text) {
  std::string result;
  while (true) {
    const size_t valid = valid_utf8_length(text);
    result.append(text.substr(0, valid));
    if (valid == text.size()) return result;
    append_utf8(result, REPLACEMENT_CHARACTER);
    text.remove_prefix(valid + decode_utf8(text.substr(valid)).length);
  }
}

size_t count_code_points(std::string_view text) {
  return text.size() - static_cast<size_t>(std::ranges::count_if(text, is_continuation_byte));
}

std::string_view trim_leading_white_space(std::string_view text) {
  while (!text.empty()) {
    const Utf8Char first = decode_utf8(text);
    if (!is_white_space(first.code)) break;
    text.remove_prefix(first.length);
  }
  return text;
}

std::string_view trim_trailing_white_space(std::string_view text) {
  while (!text.empty()) {
    size_t start = text.size() - 1;
    while (start > 0 && is_continuation_byte(text[start])) --start;
    const Utf8Char last = decode_utf8(text.substr(start));
    // The character must reach the end of the text. In a space followed by a stray 0x80, the walk
    // back finds the space, but 0 + 1 is not 2, so nothing is trimmed.
    if (!is_white_space(last.code) || start + last.length != text.size()) break;
    text.remove_suffix(last.length);
  }
  return text;
}

}  // namespace zop
