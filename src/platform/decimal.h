// Exact conversions between decimal text and floats, free of the locale.
#pragma once

#include <array>
#include <optional>
#include <string_view>

namespace zop {

/// The double nearest to the whole of `text`: an optional sign, then digits with an optional point and exponent, or
/// one of the words "inf", "infinity" and "nan" in any case. Too large gives an infinity, too small a zero.
std::optional<double> parse_double(std::string_view text);

/// Whether `text` is a number by RFC 8259. Big numbers from binary input can hold any bytes.
bool is_json_number(std::string_view text);

/// The magnitude of a finite number as d.ddd times ten to the `exponent`.
struct DecimalDigits {
  std::array<char, 24> buffer;
  int count;
  int exponent;

  std::string_view digits() const { return {buffer.data(), static_cast<size_t>(count)}; }
};

/// The fewest digits that read back as `value`.
DecimalDigits shortest_digits(double value);
DecimalDigits shortest_digits(float value);

/// `value` correctly rounded to `count` digits, from 1 to 17; trailing zeros are kept.
DecimalDigits rounded_digits(double value, int count);

}  // namespace zop
