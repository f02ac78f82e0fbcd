#include "vemk/json/number_text.h"

#include <gtest/gtest.h>

namespace zop {
namespace {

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
    EXPECT_EQ(text_of(format_single_shortest, static_cast<float>(*parse_double(text))), text);
  }
  EXPECT_EQ(text_of(format_integer, INT64_MIN), "-9223372036854775808");
}

TEST(NumberText, RoundsToAPrecision) {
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
  for (const auto& [literal, text] : {std::pair("0.10", "0.10"),
                                      {"00.5", "0.5"},
                                      {"-0.0", "-0.0"},
                                      {"1.50E+1", "15.0"},
                                      {"1e0", "1"},
                                      {"1e-6", "0.000001"}}) {
    EXPECT_EQ(normalize_number_literal(literal), text);
  }
  for (const char* literal :
       {"", "-", "12", "1e-7", "1.5e3", "1e", "1e+", ".5", "5.", "1.2.3", "+1.5", "e5", "1e-0000000001"}) {
    EXPECT_EQ(normalize_number_literal(literal), std::nullopt) << literal;
  }
}

}  // namespace
}  // namespace zop
