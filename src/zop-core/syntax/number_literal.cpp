/*
 * Tries the integer types first and leaves what they do not return, small integers included, to
 * the decimal conversion.
 */
#include "zop-core/syntax/number_literal.h"

#include <algorithm>

#include "platform/ascii.h"
#include "platform/decimal.h"
#include "vemk/json/number_text.h"
#include "vemk/json/reader.h"

namespace zop {

Value parse_number_literal(std::string_view text) {
  constexpr auto EXACT = static_cast<int64_t>(MAX_EXACT_INTEGER);
  const std::string_view without_plus = text.substr(text.starts_with('+'));
  if (const auto number = parse_integer<int64_t>(without_plus)) {
    // An integer within the bound, such as 42, matches here without returning, so it skips both
    // `else` branches and becomes a decimal below.
    if (*number > EXACT || *number < -EXACT) return Value::from_i64(*number);
  } else if (const auto large = parse_integer<uint64_t>(without_plus)) {
    return Value::from_u64(*large);
  } else if (std::ranges::all_of(text, is_digit)) {
    return bignum_from_str(text.substr(text.find_first_not_of('0')));
  }
  ByteBuffer scratch;
  return faithful_decimal(text, scratch);
}

}  // namespace zop
