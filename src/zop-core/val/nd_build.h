// Making typed arrays out of values. Every array made here is row-major.
#pragma once

#include <optional>
#include <span>

#include "vemk/value/ndarray.h"
#include "zop-core/val/error.h"

namespace zop {

/// The dimensions of nested lists of numbers and booleans, which are empty for a scalar; none unless rectangular.
std::optional<Dims> nested_shape(const Value& value);

/// The element type that all the leaves of `value` carry, or `Double` if they differ.
ElementType infer_element_type(const Value& value);

/// Nested lists as one typed array, with the leaves coerced to `type`.
EvalResult<Value> ndarray_from_nested(const Value& value, ElementType type);

/// A copy of `bytes` as a `Uint8` array of one dimension.
Value nd_from_bytes(Bytes bytes);

/// The elements of the typed array `array`, in row-major order, under other dimensions. An unshared one is not copied.
EvalResult<Value> nd_reshape(Value array, Dims dims);

/// A typed array of `items`, each of which has `item_dims`; none unless `type` holds every element exactly.
std::optional<Value> nd_from_items(ElementType type, std::span<const uint64_t> item_dims, std::span<const Value> items);

/// `items` in place of those of `container`: a typed array like it if they fit one, else a plain array.
Value rebuild_container(const Value& container, Array items);

/// The shortcut for an assignment into the typed array `array`, which gives what `rebuild_container` would at the cost
/// of `item` alone, unless the array is shared. It applies when `path` is one position for each of the leading axes,
/// all in range (or one position just past the end), and `item` fits there exactly. Otherwise nothing changes, and the
/// result is false.
bool nd_set_item(Value& array, std::span<const Value> path, const Value& item);

}  // namespace zop
