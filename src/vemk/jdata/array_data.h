// The elements of an annotation as they arrive: numbers, nested lists, booleans, nulls, the special strings of NaN
// and the infinities, or a typed array. These functions flatten them in row-major order.
#pragma once

#include <vector>

#include "vemk/error.h"
#include "vemk/value/ndarray.h"

namespace zop {

/// The double of "_NaN_", "_Inf_", "+_Inf_" or "-_Inf_".
std::optional<double> special_string_value(std::string_view text);

/// Appends the elements as doubles; a complex typed array gives its stored parts in order.
Result<void> array_data_to_f64(const Value& value, std::vector<double>& out);

/// Appends the elements as 64-bit integers of the given signedness, exactly wherever they are integers.
Result<void> collect_integers(const Value& value, bool is_signed, std::vector<uint64_t>& out);

/// Writes exactly `count` elements of `type` to `destination`.
Result<void> fill_from_array_data(const Value& value, ElementType type, uint64_t count, MutableBytes destination);

}  // namespace zop
