#pragma once

#include <cstdint>
#include <string>
#include <string_view>

namespace zop {

inline constexpr char32_t REPLACEMENT_CHARACTER = 0xFFFD;
inline constexpr char32_t MAX_CODE_POINT = 0x10FFFF;
inline constexpr std::string_view BYTE_ORDER_MARK = "\xEF\xBB\xBF";

/// The length of the mark that `text` begins with, or 0.
constexpr size_t byte_order_mark_length(std::string_view text) {
  return text.starts_with(BYTE_ORDER_MARK) ? BYTE_ORDER_MARK.size() : 0;
}

constexpr bool is_high_surrogate(char32_t c) { return c >= 0xD800 && c <= 0xDBFF; }
constexpr bool is_low_surrogate(char32_t c) { return c >= 0xDC00 && c <= 0xDFFF; }
constexpr bool is_scalar_value(char32_t c) { return c <= MAX_CODE_POINT && (c < 0xD800 || c > 0xDFFF); }
constexpr char32_t combine_surrogates(char32_t high, char32_t low) {
  return 0x10000 + ((high - 0xD800) << 10) + (low - 0xDC00);
}

constexpr bool is_continuation_byte(char byte) { return (byte & 0xC0) == 0x80; }

struct Utf8Char {
  char32_t code;   ///< `REPLACEMENT_CHARACTER` when not valid
  uint8_t length;  ///< when not valid, that of the longest start of a valid sequence, and at least 1
  bool valid;
};

Utf8Char decode_utf8_sequence(std::string_view text);

/// The first character of `text`, which must not be empty.
inline Utf8Char decode_utf8(std::string_view text) {
  const auto lead = static_cast<uint8_t>(text.front());
  return lead < 0x80 ? Utf8Char{lead, 1, true} : decode_utf8_sequence(text);
}

/// Writes the one to four bytes of `code` and gives their number.
size_t encode_utf8(char32_t code, char* out);

/// Appends to a `std::string`, a `ByteBuffer` or anything else that can append a view.
template <class Text>
void append_utf8(Text& text, char32_t code) {
  char bytes[4];
  text.append(std::string_view(bytes, encode_utf8(code, bytes)));
}

/// The number of bytes before the first that is not ASCII.
size_t ascii_prefix_length(std::string_view text);
inline bool is_ascii(std::string_view text) { return ascii_prefix_length(text) == text.size(); }

/// The number of bytes before the first invalid sequence.
size_t valid_utf8_length(std::string_view text);
inline bool is_valid_utf8(std::string_view text) { return valid_utf8_length(text) == text.size(); }

/// `text` with a replacement character in place of each invalid sequence.
std::string utf8_lossy(std::string_view text);

/// The number of bytes that start a character: for valid text, its length in characters.
size_t count_code_points(std::string_view text);

/// Unicode's White_Space property.
constexpr bool is_white_space(char32_t c) {
  return c == ' ' || (c >= 0x09 && c <= 0x0D) || c == 0x85 || c == 0xA0 || c == 0x1680 ||
         (c >= 0x2000 && c <= 0x200A) || c == 0x2028 || c == 0x2029 || c == 0x202F || c == 0x205F || c == 0x3000;
}

std::string_view trim_leading_white_space(std::string_view text);
std::string_view trim_trailing_white_space(std::string_view text);
inline std::string_view trim_white_space(std::string_view text) {
  return trim_trailing_white_space(trim_leading_white_space(text));
}

}  // namespace zop
