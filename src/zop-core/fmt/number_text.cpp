/*
 * Writes numbers as decimal text into a buffer of the caller, returning the position after the
 * last character. Nothing checks the room left or adds a terminator. Integers are written
 * directly, and other doubles from their shortest digits, plainly or with an exponent.
 */
#include "zop-core/fmt/number_text.h"

#include <algorithm>
#include <charconv>
#include <cmath>
#include <limits>

#include "platform/decimal.h"
#include "zop-core/val/scalar.h"

namespace zop {
namespace {

// With these limits 0.0001 is written plainly, but 0.00001 becomes 1e-05.
constexpr int MAX_LEADING_ZEROS = 3;
constexpr int MAX_TRAILING_ZEROS = 15;

char* write_text(char* out, std::string_view text) { return std::ranges::copy(text, out).out; }

char* write_integer(char* out, std::integral auto integer) {
  // Enough for the longest cases, 18446744073709551615 and -9223372036854775808.
  constexpr size_t MAX_LENGTH = 20;
  return std::to_chars(out, out + MAX_LENGTH, integer).ptr;
}

char* write_with_exponent(char* out, std::string_view digits, int exponent) {
  *out++ = digits.front();
  if (digits.size() > 1) out = write_text(write_text(out, "."), digits.substr(1));
  out = write_text(out, exponent < 0 ? "e-" : "e+");
  if (std::abs(exponent) < 10) *out++ = '0';
  return write_integer(out, std::abs(exponent));
}

char* write_magnitude(char* out, const DecimalDigits& decimal) {
  const std::string_view digits = decimal.digits();
  // The number of digits before the decimal point: 123.45 has digits 12345 and exponent 2, so 3.
  const int point = decimal.exponent + 1;
  if (point < -MAX_LEADING_ZEROS || point > decimal.count + MAX_TRAILING_ZEROS) {
    return write_with_exponent(out, digits, decimal.exponent);
  }
  if (point <= 0) return write_text(std::fill_n(write_text(out, "0."), -point, '0'), digits);
  if (point >= decimal.count) return std::fill_n(write_text(out, digits), point - decimal.count, '0');
  out = write_text(out, digits.substr(0, static_cast<size_t>(point)));
  *out++ = '.';
  return write_text(out, digits.substr(static_cast<size_t>(point)));
}

}  // namespace

char* write_number(char* out, double number) {
  if (std::isnan(number)) return write_text(out, "null");
  // Looks at the sign bit, so negative zero gives -0.
  if (std::signbit(number)) *out++ = '-';
  // Infinity becomes the largest finite double, since JSON cannot express it.
  const double magnitude = std::min(std::abs(number), std::numeric_limits<double>::max());
  // Tested before the cast, which is undefined for doubles beyond the range of int64_t.
  if (magnitude < MAX_EXACT_INTEGER) {
    const auto whole = static_cast<int64_t>(magnitude);
    if (static_cast<double>(whole) == magnitude) return write_integer(out, whole);
  }
  return write_magnitude(out, shortest_digits(magnitude));
}

// Integers do not pass through a double, which would round large ones.
char* write_number(char* out, const Value& number) {
  if (number.is_f64()) return write_number(out, number.f64());
  return number.number_kind() == NumberKind::Signed ? write_integer(out, number.i64())
                                                    : write_integer(out, number.u64());
}

}  // namespace zop
