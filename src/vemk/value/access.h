// Reading a value whose kind is not known yet.
#pragma once

#include "vemk/error.h"
#include "vemk/value/value.h"

namespace zop {

/// The data library's name for the kind of `value`. The filter language has names of its own.
std::string_view value_type_name(const Value& value);

/// The error for a value that is not what `article` says, as in "an object".
std::unexpected<DataError> kind_mismatch(const Value& value, std::string_view article);

/// A number counts as true unless it is zero.
Result<bool> value_as_bool(const Value& value);
/// A boolean counts as 0 or 1.
Result<double> value_as_f64(const Value& value);
/// A double is truncated, and saturates at the largest signed integer.
Result<uint64_t> value_as_u64(const Value& value);
/// The string must be valid UTF-8.
Result<std::string_view> value_as_str(const Value& value);
Result<std::span<const Value>> value_as_array(const Value& value);
Result<const NdArray*> value_as_ndarray(const Value& value);

}  // namespace zop
