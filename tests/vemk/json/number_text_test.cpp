/*
 * Pins the exact text that the number writers produce and the literals that the normalizer
 * accepts. The writers append to a ByteBuffer, whose text is then compared with the expected
 * string. The shortest writers are fed from parse_double, so those cases check reading and writing
 * as a round trip. The writer for few decimals may decline a value, so its test checks both the
 * refusals and, where it accepts, agreement with std::to_chars.
 */
#include "vemk/json/number_text.h"

#include <gtest/gtest.h>

#include <charconv>
#include <cmath>

namespace zop {
namespace {

// The buffer goes last because the writers passed in here take their output as the final
// parameter; the values before it vary in number.
template <class Format, class... Arguments>
std::string text_of(Format format, Arguments... arguments) {
  ByteBuffer out;
  format(arguments..., out);
  return std::string(out.text());
}

TEST(NumberText, LaysOutTheShortestDigits) {
  for (const std::string_view text : {"3", "-0", "-2.5", "0.1", "0.0001", "1e-05", "1.5e-07", "1000000000000000.5",
                                      "9007199254740992", "9.1e+15", "1e+16", "1.152921504606847e+18", "5e-324"}) {
    EXPECT_EQ(text_of(format_double_shortest, *parse_double(text)), text);
  }
  for (const std::string_view text : {"0.1", "10000000", "123456.7", "1e-07", "3.4e+38"}) {
    // Narrowing to float comes first: the single nearest to 0.1 must print as 0.1, not with the
    // digits 0.10000000149011612 of its double value.
    EXPECT_EQ(text_of(format_single_shortest, static_cast<float>(*parse_double(text))), text);
  }
  // The magnitude of INT64_MIN does not fit an int64_t, so a writer that simply negated the value
  // would overflow.
  EXPECT_EQ(text_of(format_integer, INT64_MIN), "-9223372036854775808");
}

TEST(NumberText, WritesFewDecimalsAtOnce) {
  const auto written = [](double value) -> std::optional<std::string> {
    ByteBuffer out;
    if (!format_few_decimals(value, out)) return std::nullopt;
    return std::string(out.text());
  };
  for (const auto& [value, text] : {std::pair(12.345, "12.345"),
                                    {-0.5, "-0.5"},
                                    {0.0001, "0.0001"},
                                    {0.000105, "0.000105"},
                                    {999999999.999999, "999999999.999999"},
                                    {-46.123456, "-46.123456"}}) {
    EXPECT_EQ(written(value), text);
  }
  // Declined are numbers under 0.0001 or above a billion, a seventh decimal, whole numbers,
  // negative zero and non-finite values; a false return leaves the caller to write them another
  // way.
  for (const double value : {0.00009, 1e9 + 0.5, 0.1234567, 3.0, -0.0, 1e-300, std::nan("")}) {
    EXPECT_EQ(written(value), std::nullopt) << value;
  }

  // Against the library's shortest fixed form, over numbers of every size and number of places.
  uint64_t state = 1;
  for (int i = 0; i < 100'000; ++i) {
    state = state * 6364136223846793005 + 1442695040888963407;
    // The modulus grows from 2^10 to 2^49, so the value stays below 562,949,954 with at most six
    // decimals, and 53 random bits become a double without loss.
    const auto millionths = static_cast<double>((state >> 11) % (uint64_t{1} << (10 + i % 40)));
    const double value = (i % 2 == 0 ? millionths : -millionths) / 1e6;
    char expected[64];
    const char* end = std::to_chars(std::begin(expected), std::end(expected), value, std::chars_format::fixed).ptr;
    if (const std::optional<std::string> text = written(value)) {
      EXPECT_EQ(*text, std::string_view(expected, end));
    }
  }
}

TEST(NumberText, RoundsToAPrecision) {
  // Precision counts significant digits, not decimals: 0.000123456 at 5 gives 0.00012346, and
  // 1234.5 at 3 needs an exponent.
  for (const auto& [value, precision, text] : {std::tuple(3.14159, 3, "3.14"),
                                               {1234.5, 3, "1.23e+03"},
                                               {0.000123456, 5, "0.00012346"},
                                               {0.1, 17, "0.10000000000000001"},
                                               {1e20, 2, "1e+20"},
                                               {-0.0, 4, "-0"}}) {
    EXPECT_EQ(text_of(format_float_precision, value, precision), text);
  }
}

TEST(NumberText, NormalizesLiterals) {
  // The exponent moves the point through the digits as written: 1.50E+1 has the digits 150, and
  // one place to the right gives 15.0 with its last zero kept.
  for (const auto& [literal, text] : {std::pair("0.10", "0.10"),
                                      {"00.5", "0.5"},
                                      {"-0.0", "-0.0"},
                                      {"1.50E+1", "15.0"},
                                      {"1e0", "1"},
                                      {"1e-6", "0.000001"}}) {
    EXPECT_EQ(normalize_number_literal(literal), text);
  }
  // Besides malformed texts, plain integers and far exponents are refused: 1e-6 passes above, 1e-7
  // does not.
  for (const char* literal :
       {"", "-", "12", "1e-7", "1.5e3", "1e", "1e+", ".5", "5.", "1.2.3", "+1.5", "e5", "1e-0000000001"}) {
    EXPECT_EQ(normalize_number_literal(literal), std::nullopt) << literal;
  }
}

}  // namespace
}  // namespace zop
