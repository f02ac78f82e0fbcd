// Between values and the stored elements of typed arrays.
#pragma once

#include <type_traits>

#include "platform/bytes.h"
#include "vemk/value/value.h"

namespace zop {

/// The number for an element that `with_storage_type` has read as a `T`.
template <class T>
Value element_value(T element, ElementType type) {
  if constexpr (!std::is_integral_v<T>) {
    return Value::from_f64(static_cast<double>(element), type);
  } else if constexpr (std::is_signed_v<T>) {
    return Value::from_i64(element, type);
  } else {
    return Value::from_u64(element, type);
  }
}

/// A stored element, or one part of a complex one: a number that remembers `type`, a boolean or a one-byte string.
Value decode_element(ElementType type, const uint8_t* element);

/// Writes `value` at `element` if `type` holds it without any change, and tells whether it did. `Logical` takes only
/// booleans, `Char` only strings of one byte, and the other types only numbers that are not big.
bool store_element_exact(ElementType type, const Value& value, uint8_t* element);

/// Stores `value` exactly if it can. Otherwise a number, or a boolean as 1 or 0, is coerced to the nearest that `type`
/// has: integers truncate and saturate, floats round, and `Logical` tests for zero. False for other values, and for a
/// number as `Char`.
bool store_element(ElementType type, const Value& value, uint8_t* element);

}  // namespace zop
