#include "platform/decimal.h"

#include <algorithm>
#include <charconv>
#include <cmath>
#include <cstdint>
#include <limits>

#include "platform/ascii.h"

namespace zop {
namespace {

/// Removes the first byte of `text` if it is one of `choices`.
bool skip_one_of(std::string_view& text, std::string_view choices) {
  if (text.empty() || !choices.contains(text.front())) return false;
  text.remove_prefix(1);
  return true;
}

/// Removes the digits at the start of `text` and tells whether there were any.
bool skip_digits(std::string_view& text) {
  const auto count = static_cast<size_t>(std::ranges::find_if_not(text, is_digit) - text.begin());
  text.remove_prefix(count);
  return count > 0;
}

/// For an unsigned literal beyond the range of doubles: whether it is too large rather than too small.
bool is_huge(std::string_view literal) {
  const std::string_view mantissa = literal.substr(0, literal.find_first_of("eE"));
  std::string_view exponent_text = literal.substr(std::min(mantissa.size() + 1, literal.size()));
  const bool negative = exponent_text.starts_with('-');
  skip_one_of(exponent_text, "+-");
  int64_t exponent = 0;
  for (const char digit : exponent_text) exponent = std::min(exponent * 10 + (digit - '0'), int64_t{1} << 56);
  const auto point = static_cast<int64_t>(std::min(mantissa.find('.'), mantissa.size()));
  const auto first_digit = static_cast<int64_t>(mantissa.find_first_not_of("0."));
  return point - first_digit + (negative ? -exponent : exponent) > 0;
}

template <class Float, class... Precision>
DecimalDigits scientific_digits(Float value, Precision... precision) {
  char text[32];  // d[.ddd]e+dd[d]
  char* end = std::to_chars(text, std::end(text), std::abs(value), std::chars_format::scientific, precision...).ptr;
  char* mark = end[-4] == 'e' ? end - 4 : end - 5;
  DecimalDigits result{.buffer = {text[0]}, .count = std::max(1, static_cast<int>(mark - text) - 1), .exponent = 0};
  std::copy_n(text + 2, result.count - 1, result.buffer.begin() + 1);
  for (const char* digit = mark + 2; digit < end; ++digit) result.exponent = result.exponent * 10 + (*digit - '0');
  if (mark[1] == '-') result.exponent = -result.exponent;
  return result;
}

}  // namespace

std::optional<double> parse_double(std::string_view text) {
  const bool negative = text.starts_with('-');
  skip_one_of(text, "+-");
  // `from_chars` would take a second sign, and "nan(payload)".
  if (text.empty() || text.starts_with('-') || text.ends_with(')')) return std::nullopt;
  double value = 0;
  const auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), value);
  if (end != text.data() + text.size()) return std::nullopt;
  if (error == std::errc::result_out_of_range) value = is_huge(text) ? std::numeric_limits<double>::infinity() : 0.0;
  return negative ? -value : value;
}

bool is_json_number(std::string_view text) {
  skip_one_of(text, "-");
  if (!skip_one_of(text, "0") && !skip_digits(text)) return false;
  if (skip_one_of(text, ".") && !skip_digits(text)) return false;
  if (skip_one_of(text, "eE")) {
    skip_one_of(text, "+-");
    if (!skip_digits(text)) return false;
  }
  return text.empty();
}

std::optional<uint64_t> exact_millionths(double value) {
  // No two numbers of up to 15 digits read as the same double, so a whole number of millionths below 10^15 that reads
  // back as the magnitude has the digits of its shortest form.
  constexpr double MILLION = 1e6;
  const double magnitude = std::abs(value);
  if (!(magnitude < 1e9)) return std::nullopt;
  const auto millionths = static_cast<uint64_t>(magnitude * MILLION + 0.5);
  if (millionths == 0 || static_cast<double>(millionths) / MILLION != magnitude) return std::nullopt;
  return millionths;
}

DecimalDigits shortest_digits(double value) {
  const std::optional<uint64_t> millionths = exact_millionths(value);
  if (!millionths) return scientific_digits(value);
  DecimalDigits result;
  const char* end = std::to_chars(result.buffer.begin(), result.buffer.end(), *millionths).ptr;
  result.count = static_cast<int>(end - result.buffer.begin());
  result.exponent = result.count - 7;
  while (*--end == '0') --result.count;
  return result;
}

DecimalDigits shortest_digits(float value) { return scientific_digits(value); }
DecimalDigits rounded_digits(double value, int count) { return scientific_digits(value, count - 1); }

}  // namespace zop
