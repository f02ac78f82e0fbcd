/*
 * Reads the tokens of a JSONPath query for the parser: fixed symbols, names, strings and numbers.
 * All methods share one byte position in the text and move it forward as they accept input. A
 * failed `consume` leaves it in place so that another token can be tried, whereas a failed read
 * leaves it where the trouble was found, which `fail` then reports.
 */
#include "zop-core/jsonpath/scanner.h"

#include <fmt/format.h>

#include "platform/arithmetic.h"
#include "platform/decimal.h"
#include "platform/utf8.h"

namespace zop {

bool JsonPathScanner::consume(std::string_view token) {
  if (!text_.substr(position_).starts_with(token)) return false;
  position_ += token.size();
  return true;
}

// Takes the blanks only together with the token. If the token is missing they are given back, and
// the parser relies on this to tell where blanks stand.
bool JsonPathScanner::consume_after_blanks(std::string_view token) {
  const size_t start = position_;
  skip_blanks();
  if (consume(token)) return true;
  position_ = start;
  return false;
}

// There is no test for the end of the text, so `accepts` must refuse what `peek()` returns there.
std::string_view JsonPathScanner::take_while(bool (*accepts)(int)) {
  const size_t start = position_;
  while (accepts(peek())) ++position_;
  return text_.substr(start, position_ - start);
}

// Every byte of a non-ASCII character in UTF-8 is at least 0x80, so such characters are taken
// whole. A leading digit is not refused here; the parser checks `at_name()` first.
std::string_view JsonPathScanner::read_name() {
  return take_while([](int c) { return is_alnum(c) || c == '_' || c >= 0x80; });
}

std::string_view JsonPathScanner::read_word() {
  return take_while([](int c) { return is_lower(c) || is_digit(c) || c == '_'; });
}

// Call it only at an opening quote, which is taken unchecked. The other kind of quote is ordinary
// content.
JsonPathResult<std::string> JsonPathScanner::read_string() {
  const char quote = text_[position_++];
  std::string content;
  while (!at_end()) {
    const char byte = text_[position_++];
    if (byte == quote) return content;
    // The cast matters where `char` is signed: the bytes of non-ASCII text would be negative and
    // pass for control characters.
    if (static_cast<uint8_t>(byte) < 0x20) return fail("a control character in a string");
    if (byte != '\\') {
      // A backslash as the very last byte matches neither branch; the loop then ends and the
      // string is reported as unterminated.
      content += byte;
    } else if (!at_end()) {
      append_utf8(content, TRY(read_escape(quote)));
    }
  }
  return fail("unterminated string");
}

JsonPathResult<char32_t> JsonPathScanner::read_escape(char quote) {
  const char letter = text_[position_++];
  if (letter == 'u') return read_unicode_escape();
  // Only the quote that delimits the string may be escaped: \" is invalid inside single quotes.
  if (letter == quote) return quote;
  const size_t found = std::string_view("bfnrt/\\").find(letter);
  if (found == std::string_view::npos) return fail("invalid escape");
  // Both lists must keep the same order, since the position in one picks the character from the
  // other.
  return "\b\f\n\r\t/\\"[found];
}

JsonPathResult<char32_t> JsonPathScanner::read_unicode_escape() {
  const char32_t first = TRY(read_hex4());
  if (is_low_surrogate(first)) return fail("a lone low surrogate");
  if (!is_high_surrogate(first)) return first;
  if (consume("\\") && consume("u")) {
    const char32_t second = TRY(read_hex4());
    if (is_low_surrogate(second)) return combine_surrogates(first, second);
  }
  return fail("a high surrogate needs a low one");
}

JsonPathResult<char32_t> JsonPathScanner::read_hex4() {
  char32_t code = 0;
  for (int i = 0; i < 4; ++i, ++position_) {
    const int digit = hex_value(peek());
    if (digit < 0) return fail("expected 4 hex digits");
    code = code << 4 | static_cast<char32_t>(digit);
  }
  return code;
}

JsonPathResult<int64_t> JsonPathScanner::read_integer() {
  const bool negative = consume("-");
  if (consume("0")) {
    if (negative) return fail("-0 is not an integer here");
    if (is_digit(peek())) return fail("an integer has no leading zero");
    return 0;
  }
  const std::string_view digits = take_while(is_digit);
  if (digits.empty()) return fail("expected an integer");
  // Digits too many for 64 bits become the largest value, so the range check below refuses them as
  // well.
  const uint64_t magnitude = parse_integer<uint64_t>(digits).value_or(UINT64_MAX);
  if (magnitude >= MAX_EXACT_INTEGER) return fail("integer out of range");
  return static_cast<int64_t>(magnitude) * (negative ? -1 : 1);
}

// Checks the form first and then converts the whole span at once. Unlike `read_integer()` it
// accepts "-0"; "01", "1." and "1e" are refused.
JsonPathResult<double> JsonPathScanner::read_number() {
  const size_t start = position_;
  consume("-");
  if (consume("0")) {
    if (is_digit(peek())) return fail("a number has no leading zero");
  } else if (take_while(is_digit).empty()) {
    return fail("expected a number");
  }
  if (consume(".") && take_while(is_digit).empty()) return fail("expected a digit after '.'");
  if (consume("e") || consume("E")) {
    if (!consume("+")) consume("-");
    if (take_while(is_digit).empty()) return fail("expected a digit in the exponent");
  }
  const std::optional<double> number = parse_double(text_.substr(start, position_ - start));
  if (!number) return fail("invalid number");
  return *number;
}

std::unexpected<std::string> JsonPathScanner::fail(std::string_view message) const {
  // Counts characters, not bytes: in "$.é!" the "!" is at byte 4 but is reported at offset 3.
  const size_t offset = count_code_points(text_.substr(0, position_));
  return std::unexpected(fmt::format("jsonpath: {} at offset {} in '{}'", message, offset, text_));
}

}  // namespace zop
