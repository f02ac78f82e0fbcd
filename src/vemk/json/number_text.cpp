/*
 * Prints numbers as decimal text into a byte buffer and rewrites number literals without an
 * exponent. The shortest formats try whole numbers first, then, for doubles, a few exact decimals,
 * and last the general digits, which format_number lays out either positionally or with an
 * exponent. append_with_point places the decimal point for both the printed numbers and the
 * rewritten literals.
 */
#include "vemk/json/number_text.h"

#include <algorithm>
#include <charconv>
#include <type_traits>

#include "platform/ascii.h"

namespace zop {
namespace {

// These limits go to format_number: from this decimal exponent on, a number is written with an
// exponent unless it has enough digits to reach its units place.
constexpr int DOUBLE_EXPONENT_LIMIT = 15;
constexpr int SINGLE_EXPONENT_LIMIT = 6;

// The digits are the hot part of printing numbers: inlined here, they do not depend on how the linker weighs the
// callers.
template <class Integer>
[[gnu::flatten]] void append_integer(Integer value, ByteBuffer& out) {
  // The smallest int64_t with its sign and the largest uint64_t both take 20 characters, so
  // to_chars always has room.
  constexpr size_t MAX_LENGTH = 20;
  char* text = reinterpret_cast<char*>(out.prepare(MAX_LENGTH));
  out.commit(static_cast<size_t>(std::to_chars(text, text + MAX_LENGTH, value).ptr - text));
}

template <class Float>
void format_shortest(Float value, int exponent_limit, ByteBuffer& out) {
  if (prints_as_integer(value)) return format_integer(static_cast<int64_t>(value), out);
  if constexpr (std::is_same_v<Float, double>) {
    if (format_few_decimals(value, out)) return;
  }
  format_number(std::signbit(value), shortest_digits(value), exponent_limit, out);
}

/// Appends `digits` with the point after the first `point` of them, and the zeros that it takes to get there.
template <class Text>
void append_with_point(std::string_view digits, int64_t point, Text& out) {
  // The digits 125 give 0.00125 for point -2, 1.25 for point 1 and 12500 for point 5. A negative
  // point makes `whole` meaningless, so the first branch must catch it.
  const auto whole = static_cast<size_t>(point);
  if (point <= 0) {
    out.append(std::string_view("0."));
    out.append(static_cast<size_t>(-point), '0');
    out.append(digits);
  } else if (whole < digits.size()) {
    out.append(digits.substr(0, whole));
    out.push_back('.');
    out.append(digits.substr(whole));
  } else {
    out.append(digits);
    out.append(whole - digits.size(), '0');
  }
}

bool is_digit_run(std::string_view text) { return !text.empty() && std::ranges::all_of(text, is_digit); }

// Nine digits at most always fit the integer, so the result of from_chars needs no check. Leading
// zeros count towards the nine.
std::optional<int64_t> parse_exponent(std::string_view text) {
  constexpr size_t MAX_DIGITS = 9;
  const bool negative = text.starts_with('-');
  if (negative || text.starts_with('+')) text.remove_prefix(1);
  if (!is_digit_run(text) || text.size() > MAX_DIGITS) return std::nullopt;
  int64_t exponent = 0;
  std::from_chars(text.begin(), text.end(), exponent);
  return negative ? -exponent : exponent;
}

}  // namespace

// Returns false with nothing committed when the value does not suit this path, and the caller then
// goes on to another format. The negated comparison turns away NaN along with small values.
bool format_few_decimals(double value, ByteBuffer& out) {
  constexpr uint64_t MILLION = 1'000'000;
  constexpr int PLACES = 6;
  if (!(std::abs(value) >= 1e-4)) return false;
  const std::optional<uint64_t> millionths = exact_millionths(value);
  // A whole number must leave here, because the loop below would never end on a fraction of 0.
  if (!millionths || *millionths % MILLION == 0) return false;
  uint64_t fraction = *millionths % MILLION;
  int places = PLACES;
  // For 3.05 the fraction 50000 shrinks to 5 and `places` to 2.
  for (; fraction % 10 == 0; fraction /= 10) --places;

  constexpr size_t MAX_SIZE = 1 + 9 + 1 + PLACES;  // -999999999.999999
  char* const start = reinterpret_cast<char*>(out.prepare(MAX_SIZE));
  char* next = start;
  if (std::signbit(value)) *next++ = '-';
  next = std::to_chars(next, start + MAX_SIZE, *millionths / MILLION).ptr;
  *next++ = '.';
  // Filling from the back writes the zeros that the fraction lost as a number: 5 in two places
  // becomes 05.
  for (char* digit = next + places - 1; digit >= next; --digit, fraction /= 10) {
    *digit = static_cast<char>('0' + fraction % 10);
  }
  out.commit(static_cast<size_t>(next + places - start));
  return true;
}

void format_integer(int64_t value, ByteBuffer& out) { append_integer(value, out); }
void format_unsigned(uint64_t value, ByteBuffer& out) { append_integer(value, out); }

void format_double_shortest(double value, ByteBuffer& out) { format_shortest(value, DOUBLE_EXPONENT_LIMIT, out); }
void format_single_shortest(float value, ByteBuffer& out) { format_shortest(value, SINGLE_EXPONENT_LIMIT, out); }

// Trailing zeros are cut, but one digit always stays, so that zero still prints. The precision
// also serves as the exponent limit.
void format_float_precision(double value, int precision, ByteBuffer& out) {
  DecimalDigits number = rounded_digits(value, precision);
  while (number.count > 1 && number.digits().back() == '0') --number.count;
  format_number(std::signbit(value), number, precision, out);
}

// `exponent` belongs to the first digit, so with exponent 0 the point follows that digit.
void format_positional(bool negative, const DecimalDigits& number, ByteBuffer& out) {
  if (negative) out.push_back('-');
  append_with_point(number.digits(), number.exponent + 1, out);
}

void format_number(bool negative, const DecimalDigits& number, int exponent_limit, ByteBuffer& out) {
  // The digit 1 with exponent -4 prints as 0.0001 and with exponent -5 as 1e-05. Under a limit of
  // 15, 17 digits with exponent 16 stay positional, since they need no padding zeros.
  if (number.exponent >= -4 && number.exponent < std::max(exponent_limit, number.count)) {
    return format_positional(negative, number, out);
  }
  if (negative) out.push_back('-');
  append_with_point(number.digits(), 1, out);
  out.append(number.exponent < 0 ? "e-" : "e+");
  if (std::abs(number.exponent) < 10) out.push_back('0');
  format_integer(std::abs(number.exponent), out);
}

// Gives none for a plain integer, for malformed text, and for a number that would need too many
// zeros. Trailing zeros are kept: 12.50e1 becomes 125.0.
std::optional<std::string> normalize_number_literal(std::string_view literal) {
  constexpr int64_t MAX_LEADING_ZEROS = 5;
  const bool negative = literal.starts_with('-');
  literal.remove_prefix(negative);
  const std::string_view mantissa(literal.begin(), std::ranges::find(literal, 'e', to_lower));
  const std::string_view whole = mantissa.substr(0, mantissa.find('.'));
  const bool has_point = whole.size() < mantissa.size();
  const bool has_exponent = mantissa.size() < literal.size();
  const std::string_view fraction = mantissa.substr(whole.size() + has_point);
  // Digits are required on both sides of a point, so "1." and ".5" are refused; without a point
  // there must be an exponent.
  if (!is_digit_run(whole) || !(has_point ? is_digit_run(fraction) : has_exponent)) return std::nullopt;

  const std::optional<int64_t> exponent = has_exponent ? parse_exponent(literal.substr(mantissa.size() + 1)) : 0;
  // A larger exponent would move the point past the last digit and need zeros that the literal
  // does not have: 1.5e1 becomes 15, but 5e3 is refused.
  if (!exponent || *exponent > std::ssize(fraction)) return std::nullopt;
  std::string digits = std::string(whole).append(fraction);
  // At least one digit stays: for a literal of zeros the search gives npos, and the minimum leaves
  // the last 0.
  digits.erase(0, std::min(digits.find_first_not_of('0'), digits.size() - 1));
  // For 0.05 the digits shrink to 5 and the point is 1 + 0 - 2 = -1, which puts one zero before
  // the 5 again.
  const int64_t point = std::ssize(digits) + *exponent - std::ssize(fraction);
  if (point < -MAX_LEADING_ZEROS) return std::nullopt;

  std::string text(negative, '-');
  append_with_point(digits, point, text);
  return text;
}

}  // namespace zop
