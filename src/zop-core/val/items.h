// A list is a plain array or a typed array. The items of a typed array lie along its first axis: they are its elements
// if it has one dimension, else row-major typed arrays of one dimension less. Without dimensions it has no items.
//
// Items are made on demand, at the cost of their own size, whatever the order in which the array is stored. Positions
// beyond the length are a bug of the caller.
#pragma once

#include <optional>

#include "vemk/value/ndarray.h"

namespace zop {

inline size_t nd_length(const NdArray& array) { return array.dims.empty() ? 0 : array.dims.front(); }

/// Whether the elements lie in row-major order, as they do in any array with at most one axis longer than 1.
bool is_contiguous(const NdArray& array);

/// The typed array `array` itself if it is contiguous, else a row-major copy.
Value nd_contiguous(const Value& array);

/// The element at `index` in storage order; a complex one is {"re": x, "im": y}.
Value nd_element(const NdArray& array, size_t index);

Value nd_item(const NdArray& array, size_t position);
Array nd_first_axis_items(const NdArray& array);

/// The items from `from` up to `to` as a typed array; without dimensions, the plain empty array.
Value nd_slice_items(const NdArray& array, size_t from, size_t to);

inline bool is_list(const Value& value) { return value.is_array() || value.is_ndarray(); }

inline size_t list_length(const Value& list) {
  return list.is_array() ? list.array().size() : nd_length(list.ndarray());
}

inline Value list_item(const Value& list, size_t position) {
  return list.is_array() ? list.array()[position] : nd_item(list.ndarray(), position);
}

/// The item at `position` of a list, or the value of the member there in an object. It is moved out of a container that
/// has no other owner, and null is left in its place.
Value take_child_value(Value& parent, size_t position);

/// All the items of a list. A plain array is passed through, so one that is moved in stays unshared.
inline Array list_items(Value list) {
  return list.is_array() ? std::move(list.array()) : nd_first_axis_items(list.ndarray());
}

}  // namespace zop
