// The sum, the extremes and the flattening of typed arrays, computed on their bytes.
#pragma once

#include "vemk/value/ndarray.h"
#include "zop-core/val/error.h"
#include "zop-core/val/order.h"

namespace zop {

/// The items of the typed array `array` added up. Integers are summed exactly, and rows are joined into a typed array.
EvalResult<Value> nd_add(Value array);

/// The least or the greatest item, or null if there is none.
Value nd_min_max(const NdArray& array, Extreme extreme);

/// The typed array `array` with its first `depth` + 1 axes merged into one; with all of them if `depth` is negative.
EvalResult<Value> nd_flatten(Value array, double depth);

}  // namespace zop
