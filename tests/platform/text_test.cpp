/*
 * Checks the conversions between text and values: UTF-8 to code points and back, and decimal
 * numbers to doubles and back to digits.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <string>

#include "platform/decimal.h"
#include "platform/utf8.h"

namespace zop {
namespace {

TEST(Utf8, EveryScalarValueSurvivesARoundTrip) {
  for (char32_t code = 0; code <= MAX_CODE_POINT; ++code) {
    std::string text;
    append_utf8(text, code);
    const Utf8Char decoded = decode_utf8(text);
    // The loop also passes through the surrogates, whose encoded form the decoder must reject.
    ASSERT_EQ(decoded.valid, is_scalar_value(code)) << uint32_t{code};
    ASSERT_TRUE(!decoded.valid || (decoded.code == code && decoded.length == text.size())) << uint32_t{code};
  }
}

TEST(Utf8, ReplacesEachLongestInvalidSequence) {
  // A cut-off sequence gives one replacement, but a byte that cannot continue the one before it
  // starts anew: after F4, 90 would pass the last code point, so three bytes give three.
  EXPECT_EQ(utf8_lossy("plain text, é\xF0\x9F\x98!"), "plain text, é\uFFFD!");
  EXPECT_EQ(utf8_lossy("\xC0\x80"), "\uFFFD\uFFFD");
  EXPECT_EQ(utf8_lossy("\xF4\x90\x80"), "\uFFFD\uFFFD\uFFFD");
  EXPECT_EQ(utf8_lossy("a\xE2\x82"), "a\uFFFD");
}

TEST(Decimal, ParsesSignsAndNumbersOutOfRange) {
  EXPECT_EQ(parse_double("+.5"), 0.5);
  EXPECT_EQ(parse_double("5e-324"), 0x1p-1074);
  EXPECT_EQ(parse_double("-1e99999999999999999999"), -INFINITY);
  // The exponent must be combined with the digits before judging the range: this is 1e400, too
  // large, and the next is 1e-401, too small.
  EXPECT_EQ(parse_double("1" + std::string(500, '0') + "e-100"), INFINITY);
  EXPECT_EQ(parse_double("0." + std::string(500, '0') + "1e100"), 0.0);
  for (const char* text : {"", "+", "+-1", "1e", "0x10", " 1", "nan(1)"}) EXPECT_FALSE(parse_double(text)) << text;
}

TEST(Decimal, KnowsTheJsonNumberGrammar) {
  for (const char* text : {"0", "-0.5", "10E+3"}) EXPECT_TRUE(is_json_number(text)) << text;
  for (const char* text : {"", "-", "01", "1.", ".5", "+1", "1e", "1.2.3"}) EXPECT_FALSE(is_json_number(text)) << text;
}

TEST(Decimal, GivesDigitsAndExponent) {
  const auto show = [](const DecimalDigits& d) { return std::string(d.digits()) + "e" + std::to_string(d.exponent); };
  // The exponent belongs to the first digit, 1.2345e3, and the sign is left out.
  EXPECT_EQ(show(shortest_digits(-1234.5)), "12345e3");
  EXPECT_EQ(show(shortest_digits(5e-324)), "5e-324");
  EXPECT_EQ(show(shortest_digits(0.1f)), "1e-1");
  // Rounding carries through all the digits, 9.996 to 10.0, which raises the exponent and keeps
  // three digits.
  EXPECT_EQ(show(rounded_digits(9.996, 3)), "100e1");
}

}  // namespace
}  // namespace zop
