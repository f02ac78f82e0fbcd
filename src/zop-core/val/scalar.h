// How the filter language sees numbers and truth.
#pragma once

#include <string_view>

#include "platform/arithmetic.h"
#include "vemk/value/value.h"

namespace zop {

/// Every value but null and false.
inline bool is_truthy(const Value& value) { return value.is_bool() ? value.boolean() : !value.is_null(); }

/// A number or a big number.
inline bool is_numeric(const Value& value) { return value.is_number() || value.is_bignum(); }

/// The double nearest to the text of a big number, or NaN if the text is not a number.
double bignum_as_f64(std::string_view text);

/// Whether the text of a big number has neither a fraction nor an exponent.
inline bool is_integer_literal(std::string_view text) { return text.find_first_of(".eE") == std::string_view::npos; }

/// The double that stands for a numeric value in arithmetic and in mixed comparisons.
inline double number_as_f64(const Value& value) {
  return value.is_number() ? value.to_double() : bignum_as_f64(value.text());
}

/// A number held as a signed or an unsigned integer.
inline bool is_integer(const Value& value) { return value.is_number() && !value.is_f64(); }

/// The exact value of a number for which `is_integer` holds.
inline Int128 integer_value(const Value& value) {
  return value.number_kind() == NumberKind::Signed ? Int128{value.i64()} : Int128{value.u64()};
}

/// A length or a position, which the language always gives as a double.
inline Value count_value(uint64_t count) { return Value::from_f64(static_cast<double>(count)); }

}  // namespace zop
