// The items of a list of numbers in JSON text as the elements of a typed array, which the reader stores as it goes.
// Each item is read as the reader reads any number, and then converted as a JData decode converts the numbers of the
// same list read plainly: through a double for every type but the 64-bit integers, which keep exact integers exact.
#pragma once

#include <algorithm>
#include <cstdint>
#include <limits>
#include <optional>
#include <type_traits>

#include "platform/decimal.h"
#include "vemk/value/ndops.h"

namespace zop::json {

/// The element of a typed array of `To` that a decode makes of `item`, or none where the list must be read plainly:
/// null (which a decode leaves out), and a big number for a 64-bit integer type. `To` is `bool` for a logical array.
template <class To>
std::optional<To> element_of(const Value& item) {
  constexpr bool IS_WIDE_INTEGER = std::is_same_v<To, int64_t> || std::is_same_v<To, uint64_t>;
  if (item.is_bool()) return convert_number<To>(item.boolean() ? 1.0 : 0.0);
  if (item.is_bignum()) {
    // A big number of the reader is a decimal whose double prints with other digits, or an integer beyond 64 bits.
    // Into a 64-bit integer a decode may take its text as an exact integer; into any other type, as its nearest double.
    if constexpr (IS_WIDE_INTEGER) return std::nullopt;
    if (!is_json_number(item.text())) return std::nullopt;
    const std::optional<double> nearest = parse_double(item.text());
    if (!nearest) return std::nullopt;
    return convert_number<To>(*nearest);
  }
  if (!item.is_number()) return std::nullopt;
  if constexpr (IS_WIDE_INTEGER) {
    if (item.number_kind() == NumberKind::Signed) {
      const int64_t number = item.i64();
      return std::is_signed_v<To> || number >= 0 ? static_cast<To>(number) : To{0};
    }
    if (item.number_kind() == NumberKind::Unsigned) {
      const uint64_t number = item.u64();
      return std::is_signed_v<To> ? static_cast<To>(std::min<uint64_t>(number, std::numeric_limits<int64_t>::max()))
                                  : static_cast<To>(number);
    }
  }
  return convert_number<To>(item.to_double());
}

}  // namespace zop::json
