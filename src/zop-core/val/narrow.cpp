/*
 * Rewrites the leaves of a value tree by a rule, and supplies a rule that turns whole doubles into
 * compact integers. `map_leaves` owns the value it is given and has it changed in place by a
 * recursive walk, which hands the rule everything but plain arrays and objects. A rule that
 * answers none leaves the leaf as it was.
 */
#include "zop-core/val/narrow.h"

#include <cmath>
#include <utility>

#include "platform/stack.h"
#include "zop-core/val/scalar.h"

namespace zop {
namespace {

// The order of the tests decides where ranges overlap: 200 becomes Uint8, -5 Int8, 300 Int16 and
// 40000 Uint16.
Value smallest_integer(int64_t number) {
  const auto magnitude = static_cast<uint64_t>(number);
  if (std::in_range<uint8_t>(number)) return Value::from_u64(magnitude, ElementType::Uint8);
  if (std::in_range<int8_t>(number)) return Value::from_i64(number, ElementType::Int8);
  if (std::in_range<int16_t>(number)) return Value::from_i64(number, ElementType::Int16);
  if (std::in_range<uint16_t>(number)) return Value::from_u64(magnitude, ElementType::Uint16);
  if (std::in_range<int32_t>(number)) return Value::from_i64(number, ElementType::Int32);
  if (std::in_range<uint32_t>(number)) return Value::from_u64(magnitude, ElementType::Uint32);
  return Value::from_i64(number);
}

void replace_leaves(Value& value, LeafRule rule) {
  if (value.is_array()) {
    with_stack([&] {
      for (Value& item : value.array().mutable_items()) replace_leaves(item, rule);
    });
  } else if (value.is_object()) {
    with_stack([&] {
      for (size_t i = 0; i < value.object().size(); ++i) replace_leaves(value.object().mutable_value(i), rule);
    });
  } else if (std::optional<Value> replacement = rule(value)) {
    value = std::move(*replacement);
  }
}

}  // namespace

Value map_leaves(Value value, LeafRule rule) {
  replace_leaves(value, rule);
  return value;
}

std::optional<Value> narrow_number(const Value& leaf) {
  constexpr double MAX_NARROWED = 9.2e18;
  if (leaf.is_bignum() && !is_integer_literal(leaf.text())) return Value::from_f64(bignum_as_f64(leaf.text()));
  // A big number written as an integer also ends here and is kept.
  if (!leaf.is_f64() || leaf.element_type() != ElementType::Double) return std::nullopt;
  const double number = leaf.f64();
  // The negated test turns away NaN too, and the bound lies below 2^63, so the cast that follows
  // is defined. Negative zero stays a double because an integer would lose its sign.
  if (!(std::abs(number) < MAX_NARROWED) || (number == 0 && std::signbit(number))) return std::nullopt;
  const auto integer = static_cast<int64_t>(number);
  return static_cast<double>(integer) == number ? std::optional(smallest_integer(integer)) : std::nullopt;
}

}  // namespace zop
