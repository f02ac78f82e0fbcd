// The order of all values: null < false < true < numbers < strings < arrays < objects < extension values.
//
// It is not a strict weak order: a NaN is less than every number, itself included, and two distinct integers can both
// equal one double. Sort with `merge_sort`, never with the standard algorithms.
#pragma once

#include <compare>
#include <span>
#include <vector>

#include "vemk/value/value.h"

namespace zop {

using Ordering = std::weak_ordering;

enum class Rank : uint8_t { Null, False, True, Number, String, Array, Object, Extension };

/// The first key of the order. A typed array ranks as an array, a big number as a number.
Rank order_rank(const Value& value);

inline Ordering compare_doubles(double left, double right) {
  if (left == right) return Ordering::equivalent;
  return left > right || (left == left && right != right) ? Ordering::greater : Ordering::less;
}

/// `compare_values` without its inline shortcut.
Ordering compare_any_values(const Value& left, const Value& right);

/// Works at any depth.
inline Ordering compare_values(const Value& left, const Value& right) {
  if (left.is_f64() && right.is_f64()) return compare_doubles(left.f64(), right.f64());
  return compare_any_values(left, right);
}

/// A NaN equals nothing, and neither does a container that holds one.
[[gnu::always_inline]] inline bool values_equal(const Value& left, const Value& right) {
  if (left.is_string() && right.is_string()) return left.string() == right.string();
  // Two numbers of one kind, whatever their element types, are equal when their values are.
  if (left.is_number() && right.is_number() && left.number_kind() == right.number_kind()) {
    return left.is_f64() ? left.f64() == right.f64() : left.u64() == right.u64();
  }
  return compare_values(left, right) == 0;
}

enum class Extreme { Least, Greatest };

/// The position of the first of the least values, or of the last of the greatest. There must be at least one.
size_t extreme_position(std::span<const Value> values, Extreme extreme);

/// The entries by the bytes of their keys; those with equal keys keep their order.
std::vector<const Entry*> sorted_entries(const ObjectMap& object);

}  // namespace zop
