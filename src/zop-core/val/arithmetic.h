// The arithmetic operators. Numbers of every kind are computed as doubles. An operator that takes its left operand by
// value changes it in place when nothing else holds it; the right operand must not be a reference into the left one.
#pragma once

#include <cmath>
#include <optional>

#include "platform/arithmetic.h"
#include "zop-core/val/error.h"
#include "zop-core/val/scalar.h"

namespace zop {

/// Adds numbers, joins strings and arrays, and merges objects; null is the identity. An error leaves `left` as it was.
EvalResult<void> add_in_place(Value& left, const Value& right);

inline EvalResult<Value> add_values(Value left, const Value& right) {
  if (left.is_number() && right.is_number()) return Value::from_f64(left.to_double() + right.to_double());
  TRY(add_in_place(left, right));
  return left;
}

/// Subtracts numbers, or removes from an array the items that another one holds.
EvalResult<Value> subtract_values(const Value& left, const Value& right);

/// Multiplies numbers, repeats a string, or merges objects at every depth.
EvalResult<Value> multiply_values(Value left, const Value& right);

/// Divides numbers, or splits a string.
EvalResult<Value> divide_values(const Value& left, const Value& right);

/// The remainder of the operands truncated to integers, with the sign of `left`; none if `right` becomes zero.
inline std::optional<double> number_remainder(double left, double right) {
  if (std::isunordered(left, right)) return std::numeric_limits<double>::quiet_NaN();
  const auto dividend = saturating_cast<int64_t>(left);
  const auto divisor = saturating_cast<int64_t>(right);
  if (divisor == 0) return std::nullopt;
  // Many processors divide 32 bits several times faster than 64.
  if ((dividend | divisor) >> 32 == 0) return static_cast<uint32_t>(dividend) % static_cast<uint32_t>(divisor);
  return divisor == -1 ? 0 : static_cast<double>(dividend % divisor);
}

EvalResult<Value> modulo_values(const Value& left, const Value& right);

EvalResult<Value> negate_value(const Value& operand);

}  // namespace zop
