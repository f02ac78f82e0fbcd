// The layout of numbers as text. The digits themselves come from platform/decimal.h.
#pragma once

#include <cmath>
#include <optional>
#include <string>
#include <string_view>

#include "platform/arithmetic.h"
#include "platform/byte_buffer.h"
#include "platform/decimal.h"

namespace zop {

/// Whether `value` is integral, below 2^53 in magnitude and not negative zero.
inline bool prints_as_integer(double value) {
  return std::abs(value) < MAX_EXACT_INTEGER &&
         std::bit_cast<uint64_t>(static_cast<double>(static_cast<int64_t>(value))) == std::bit_cast<uint64_t>(value);
}

void format_integer(int64_t value, ByteBuffer& out);
void format_unsigned(uint64_t value, ByteBuffer& out);

// The floats must be finite.
void format_double_shortest(double value, ByteBuffer& out);
void format_single_shortest(float value, ByteBuffer& out);
/// With at most `precision` significant digits, from 1 to 17.
void format_float_precision(double value, int precision, ByteBuffer& out);

/// Appends a number of 0.0001 up to 10^9 in magnitude that has at most six decimals and is not integral, in the
/// positional form of its shortest digits. False, with nothing appended, for any other number. Most data have such
/// numbers, which this writes without the general conversion.
bool format_few_decimals(double value, ByteBuffer& out);

/// Appends "1500", "1.5" or "0.0015", however many zeros that takes.
void format_positional(bool negative, const DecimalDigits& number, ByteBuffer& out);

/// The same, but "1.5e+03" when the exponent is below -4, or reaches both `exponent_limit` and the number of digits.
void format_number(bool negative, const DecimalDigits& number, int exponent_limit, ByteBuffer& out);

/// A literal with a fraction or an exponent in positional form, with every digit that was written: "1.50e1" gives
/// "15.0". Nothing for any other text, and when that form would end in added zeros or begin with more than five.
std::optional<std::string> normalize_number_literal(std::string_view literal);

}  // namespace zop
