// Text formats and arithmetic leave whole numbers as doubles. They are narrowed on their way into a binary format.
#pragma once

#include <optional>

#include "vemk/value/value.h"

namespace zop {

/// Gives what should stand in place of a leaf, or none to keep it.
using LeafRule = std::optional<Value> (*)(const Value& leaf);

/// `value` with `rule` applied to all that is neither a plain array nor an object. Only shared containers are copied.
Value map_leaves(Value value, LeafRule rule);

/// A whole double as an integer of the smallest type that holds it, and a big number with a fraction or an exponent as
/// a double.
std::optional<Value> narrow_number(const Value& leaf);

}  // namespace zop
