// Between values and the stored elements of typed arrays.
#pragma once

#include "platform/bytes.h"
#include "vemk/value/value.h"

namespace zop {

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
