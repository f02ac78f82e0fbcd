/*
 * Gives plain and typed arrays a common view as lists of items. Items of a typed array are decoded
 * one by one if it has a single dimension, and otherwise copied out as smaller row-major arrays by
 * copy_items. That function also serves slices and handles both storage orders. Positions beyond
 * the array end in a fatal error when a typed array is read.
 */
#include "zop-core/val/items.h"

#include <algorithm>

#include "zop-core/val/elements.h"

namespace zop {
namespace {

/// A row-major copy of the items from `from` up to `to`. In column-major order they are a run out of every column.
NdArray copy_items(const NdArray& array, size_t from, size_t to) {
  const size_t length = nd_length(array);
  if (from > to || to > length) fatal("an item beyond the array");
  const Bytes bytes = array.bytes();
  // An array with a zero extent has no bytes, and the test keeps its length of zero from becoming
  // a divisor.
  const size_t item_size = bytes.empty() ? 0 : bytes.size() / length;
  NdArray items{.dims = array.dims, .complex = array.complex, .element_type = array.element_type};
  items.dims.front() = to - from;
  if (is_contiguous(array)) {
    items.storage = copy_to_owned_buffer(bytes.subspan(from * item_size, (to - from) * item_size));
    return items;
  }
  items.storage = storage_for_overwrite((to - from) * item_size);
  items.column_major = true;
  const size_t width = array.element_size();
  const size_t run = (to - from) * width;
  const MutableBytes runs = items.storage.mutable_bytes();
  // Each column holds one element for every item. With dims [3,2] and items 1 up to 3, the runs
  // start at elements 1 and 4 and are two elements long. An empty result ends the loop at once,
  // since there are no bytes to fill.
  for (size_t column = 0; column * run < runs.size(); ++column) {
    std::memcpy(&runs[column * run], &bytes[(column * length + from) * width], run);
  }
  // The gathered runs are still in column-major order. They are rearranged only if that differs
  // from row-major; otherwise clearing the flag is enough.
  if (!is_contiguous(items)) return ndarray_to_order(items, false);
  items.column_major = false;
  return items;
}

}  // namespace

bool is_contiguous(const NdArray& array) {
  // Axes of extent 1 do not affect where elements lie, so dims [1,5,1] are stored alike in both
  // orders.
  return !array.column_major || std::ranges::count_if(array.dims, [](uint64_t extent) { return extent > 1; }) <= 1;
}

Value nd_contiguous(const Value& array) {
  return is_contiguous(array.ndarray()) ? array : value_from_ndarray(ndarray_to_order(array.ndarray(), false));
}

Value nd_element(const NdArray& array, size_t index) {
  const Bytes bytes = array.bytes();
  const size_t offset = index * array.element_size();
  if (offset >= bytes.size()) fatal("an element index beyond the array");
  const ElementType type = array.element_type;
  Value real = decode_element(type, &bytes[offset]);
  if (!array.complex) return real;
  // The imaginary part directly follows the real one, and element_size spans both.
  return ObjectMap{{"re", std::move(real)}, {"im", decode_element(type, &bytes[offset + element_width(type)])}};
}

Value nd_item(const NdArray& array, size_t position) {
  if (array.dims.size() == 1) return nd_element(array, position);
  NdArray item = copy_items(array, position, position + 1);
  // The copy is row-major and its first extent is 1, so that axis can be dropped without moving
  // any bytes.
  item.dims.erase(item.dims.begin());
  return value_from_ndarray(std::move(item));
}

Array nd_first_axis_items(const NdArray& array) {
  Array items;
  items.reserve_extra(nd_length(array));
  for (size_t i = 0; i < nd_length(array); ++i) items.push_back(nd_item(array, i));
  return items;
}

Value nd_slice_items(const NdArray& array, size_t from, size_t to) {
  // Without dimensions there is no first axis whose extent copy_items could set.
  return array.dims.empty() ? Value(Array()) : value_from_ndarray(copy_items(array, from, to));
}

Value take_child_value(Value& parent, size_t position) {
  if (parent.is_array()) {
    Array& items = parent.array();
    // Moving is allowed only for a sole owner; otherwise the other holders would see null where
    // the item was.
    return items.is_unique() ? std::move(items.mutable_items()[position]) : Value(items[position]);
  }
  if (parent.is_object()) {
    ObjectMap& members = parent.object();
    return members.is_unique() ? std::move(members.mutable_value(position)) : Value(members[position].value);
  }
  // An item of a typed array is made afresh, so the parent keeps its contents.
  return nd_item(parent.ndarray(), position);
}

}  // namespace zop
