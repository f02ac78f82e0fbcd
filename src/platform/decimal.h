// Exact conversions between decimal text and floats, free of the locale.
#pragma once

#include <array>
#include <charconv>
#include <cstdint>
#include <optional>
#include <string_view>

namespace zop {

/// No two decimals of up to this many significant digits read as the same double.
inline constexpr size_t UNIQUE_DIGITS = 15;

/// The powers of ten that are doubles. An integer below 2^53 times or over one of them is correctly rounded.
inline constexpr std::array EXACT_POWERS_OF_TEN{1e0,  1e1,  1e2,  1e3,  1e4,  1e5,  1e6,  1e7,  1e8,  1e9,  1e10, 1e11,
                                                1e12, 1e13, 1e14, 1e15, 1e16, 1e17, 1e18, 1e19, 1e20, 1e21, 1e22};

/// The double nearest to the whole of `text`: an optional sign, then digits with an optional point and exponent, or
/// one of the words "inf", "infinity" and "nan" in any case. Too large gives an infinity, too small a zero.
std::optional<double> parse_double(std::string_view text);

/// The integer that the whole of `text` spells, if it fits. Only a signed type takes a sign, and only '-'.
template <class Integer>
std::optional<Integer> parse_integer(std::string_view text, int base = 10) {
  Integer number = 0;
  const auto [end, error] = std::from_chars(text.begin(), text.end(), number, base);
  if (error != std::errc{} || end != text.end()) return std::nullopt;
  return number;
}

/// Whether `text` is a number by RFC 8259. Big numbers from binary input can hold any bytes.
bool is_json_number(std::string_view text);

/// The magnitude of a finite number as d.ddd times ten to the `exponent`.
struct DecimalDigits {
  std::array<char, 24> buffer;
  int count;
  int exponent;

  std::string_view digits() const { return {buffer.data(), static_cast<size_t>(count)}; }
};

/// The magnitude of `value` as a whole number of millionths, when it is one, below 10^15 and not zero. Most data have
/// few decimals, and these digits less the zeros at their end are then the shortest.
std::optional<uint64_t> exact_millionths(double value);

/// The fewest digits that read back as `value`.
DecimalDigits shortest_digits(double value);
DecimalDigits shortest_digits(float value);

/// `value` correctly rounded to `count` digits, from 1 to 17; trailing zeros are kept.
DecimalDigits rounded_digits(double value, int count);

}  // namespace zop
