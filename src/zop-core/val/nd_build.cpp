/*
 * Builds typed arrays from nested lists, items or raw bytes, and reshapes or updates existing
 * ones. Nested input is first checked for a rectangular shape, then its parts are written one
 * after another into a buffer of that shape. There are two ways to store a leaf:
 * `ndarray_from_nested` coerces it, while `append_exact` refuses whatever the type cannot hold
 * exactly. The second serves `nd_from_items` and `nd_set_item`, whose callers are told when an
 * item does not fit.
 */
#include "zop-core/val/nd_build.h"

#include <algorithm>

#include "platform/stack.h"
#include "vemk/value/ndops.h"
#include "zop-core/val/describe.h"
#include "zop-core/val/elements.h"
#include "zop-core/val/index.h"
#include "zop-core/val/items.h"
#include "zop-core/val/scalar.h"

namespace zop {
namespace {

using Shape = std::span<const uint64_t>;

// Each level of nesting uses up one dimension, and a typed array must account for all that remain.
// A scalar fits where none are left.
bool has_shape(const Value& value, Shape shape) {
  if (value.is_ndarray()) return std::ranges::equal(value.ndarray().dims, shape);
  if (!value.is_array()) return shape.empty() && (is_numeric(value) || value.is_bool());
  const Array& items = value.array();
  if (shape.empty() || shape.front() != items.size()) return false;
  // An empty list has nothing below it to check, so it must be the last axis: [[], []] has the
  // shape 2 by 0.
  if (items.empty()) return shape.size() == 1;
  return with_stack(
      [&] { return std::ranges::all_of(items, [&](const Value& item) { return has_shape(item, shape.subspan(1)); }); });
}

/// Calls `visit` for all that is not a plain array, in order, for as long as it gives true.
template <class Visit>
bool visit_nested(const Value& value, const Visit& visit) {
  if (!value.is_array()) return visit(value);
  return with_stack(
      [&] { return std::ranges::all_of(value.array(), [&](const Value& item) { return visit_nested(item, visit); }); });
}

// Big numbers and everything else that is neither a boolean nor a number count as `Double`.
ElementType leaf_type(const Value& leaf) {
  if (leaf.is_bool()) return ElementType::Logical;
  return leaf.is_number() ? leaf.element_type() : ElementType::Double;
}

/// Writes the elements of `source` at `target` as `store_element` would each of them. Either all can be stored or none.
bool store_elements(ElementType type, const NdArray& source, MutableBytes target) {
  // Characters convert to characters alone, and no other type converts to them.
  if (source.complex || (source.element_type == ElementType::Char) != (type == ElementType::Char)) return false;
  const size_t count = source.element_count();
  if (source.element_type != ElementType::Logical) {
    convert_elements(source.bytes(), source.element_type, target, type, count);
    return true;
  }
  // Any byte but zero is true, and true is stored as 1.
  ByteBuffer flags(source.bytes());
  for (uint8_t& flag : flags) flag = flag != 0;
  convert_elements(flags, ElementType::Logical, target, type, count);
  return true;
}

/// Appends the elements of `item` if it has exactly these dimensions and `type` holds them all exactly.
bool append_exact(ElementType type, Shape dims, const Value& item, ByteBuffer& out) {
  // With no dimensions left, the item is a single element. A refusal may leave bytes already added
  // to `out`, so callers must discard the buffer when the result is false.
  if (dims.empty()) return store_element_exact(type, item, out.extend(element_width(type)));
  if (item.is_ndarray()) {
    const NdArray& array = item.ndarray();
    // The element types must be the same, even where a conversion would be exact.
    if (array.element_type != type || array.complex || !std::ranges::equal(array.dims, dims)) return false;
    out.append(nd_contiguous(item).ndarray().bytes());
    return true;
  }
  return item.is_array() && item.array().size() == dims.front() && with_stack([&] {
           return std::ranges::all_of(
               item.array(), [&](const Value& part) { return append_exact(type, dims.subspan(1), part, out); });
         });
}

/// Whether the items of `value` can be put together again as a typed array like it.
bool is_rebuildable(const Value& value) {
  // Without dimensions there is no first axis to take items from.
  return value.is_ndarray() && !value.ndarray().complex && !value.ndarray().dims.empty();
}

// Replaces `array` itself by its contiguous form and returns a reference into it, valid for as
// long as `array` is not reassigned.
NdArray& mutable_row_major(Value& array) {
  array = nd_contiguous(array);
  NdArray& unshared = array.mutable_ndarray();
  unshared.column_major = false;
  return unshared;
}

/// The number of the block of elements that `path` leads to, counting in row-major order.
std::optional<size_t> block_at(Shape dims, std::span<const Value> path) {
  // For dimensions 2, 3, 4 and the path 1, 2 the number goes from 0 to 1 and then to 1 * 3 + 2 =
  // 5, counted in blocks of 4 elements. The path must not be longer than `dims`, which
  // `nd_set_item` checks first.
  size_t block = 0;
  for (size_t axis = 0; axis < path.size(); ++axis) {
    if (!is_numeric(path[axis])) return std::nullopt;
    const std::optional<size_t> position = item_position(number_as_f64(path[axis]), dims[axis]);
    if (!position) return std::nullopt;
    block = block * dims[axis] + *position;
  }
  return block;
}

}  // namespace

std::optional<Dims> nested_shape(const Value& value) {
  Dims shape;
  // Following the first item at each level gives a candidate shape, which `has_shape` then tests
  // against the whole value. [[1, 2], [3]] suggests 2 by 2 and fails at its second row.
  const Value* first = &value;
  for (; first->is_array(); first = &first->array().front()) {
    shape.push_back(first->array().size());
    // An empty list has no first item to go on to.
    if (first->array().empty()) break;
  }
  if (first->is_ndarray()) std::ranges::copy(first->ndarray().dims, std::back_inserter(shape));
  return has_shape(value, shape) ? std::optional(std::move(shape)) : std::nullopt;
}

ElementType infer_element_type(const Value& value) {
  std::optional<ElementType> common;
  const bool uniform = visit_nested(value, [&](const Value& part) {
    // An empty typed array has no leaf, so it has no say in the type.
    if (part.is_ndarray() && part.ndarray().bytes().empty()) return true;
    // One element speaks for a typed array, since they all share its type.
    const ElementType type = part.is_ndarray() ? leaf_type(nd_element(part.ndarray(), 0)) : leaf_type(part);
    // The first leaf is compared with itself and passes. Each later one is compared with the leaf
    // before it, and the walk stops at the first difference.
    return std::exchange(common, type).value_or(type) == type;
  });
  return uniform && common ? *common : ElementType::Double;
}

EvalResult<Value> ndarray_from_nested(const Value& value, ElementType type) {
  std::optional<Dims> shape = nested_shape(value);
  // A scalar has an empty shape and is refused as well.
  if (!shape || shape->empty()) return value_error(value, "is not a rectangular numeric array");
  NdArray array = TRY(ndarray_zeroed_fresh(type, std::move(*shape)));
  // `rest` is the part of the storage not yet written. The parts are visited in row-major order
  // and the shape has been checked, so together they fill it exactly: for 2 by 2 of a two-byte
  // type, four numbers take 2 of the 8 bytes each.
  MutableBytes rest = array.storage.mutable_bytes();
  Value refused;
  const bool stored = visit_nested(value, [&](const Value& part) {
    const size_t count = part.is_ndarray() ? part.ndarray().element_count() : 1;
    const MutableBytes target = rest.first(count * element_width(type));
    rest = rest.subspan(target.size());
    if (count == 0) return true;
    if (part.is_ndarray() ? store_elements(type, nd_contiguous(part).ndarray(), target)
                          : store_element(type, part, target.data())) {
      return true;
    }
    // The error names one element, not a whole typed array. There is one to name, because empty
    // parts have returned above.
    refused = part.is_ndarray() ? nd_element(part.ndarray(), 0) : part;
    return false;
  });
  if (!stored) return eval_error("{} cannot be stored as {}", value_error_text(refused), element_name(type));
  return value_from_ndarray(std::move(array));
}

Value nd_from_bytes(Bytes bytes) {
  return value_from_ndarray({.storage = copy_to_owned_buffer(bytes), .dims = {bytes.size()}});
}

EvalResult<Value> nd_reshape(Value array, Dims dims) {
  // After this the storage belongs to `array` alone, so it can be moved into the result.
  NdArray& old = mutable_row_major(array);
  return value_from_ndarray(
      TRY(ndarray_new_checked(old.element_type, std::move(dims), std::move(old.storage), old.layout())));
}

std::optional<Value> nd_from_items(ElementType type, Shape item_dims, std::span<const Value> items) {
  ByteBuffer bytes;
  // One element per item is the least that is needed; items with dimensions of their own make the
  // buffer grow.
  bytes.reserve(items.size() * element_width(type));
  for (const Value& item : items) {
    if (!append_exact(type, item_dims, item, bytes)) return std::nullopt;
  }
  Dims dims{items.size()};
  std::ranges::copy(item_dims, std::back_inserter(dims));
  Result<NdArray> array = ndarray_new_checked(type, std::move(dims), std::move(bytes));
  return array ? std::optional(value_from_ndarray(std::move(*array))) : std::nullopt;
}

Value rebuild_container(const Value& container, Array items) {
  if (is_rebuildable(container)) {
    const NdArray& old = container.ndarray();
    // Dropping the first axis gives the shape of one item. For a container of 2 by 3, each new
    // item must have 3 elements, but there may be any number of items.
    if (auto typed = nd_from_items(old.element_type, Shape(old.dims).subspan(1), items)) return std::move(*typed);
  }
  return items;
}

bool nd_set_item(Value& array, std::span<const Value> path, const Value& item) {
  if (!is_rebuildable(array) || path.empty() || path.size() > array.ndarray().dims.size()) return false;
  // A view into the array as it is now, not to be used once `mutable_row_major` has replaced the
  // array below.
  const Shape dims = array.ndarray().dims;
  const std::optional<size_t> block = block_at(dims, path);
  // An array of length 3 grows when the position is 3, and an empty one when it is 0.
  const bool appends = path.size() == 1 && path[0].is_number() && path[0].to_double() == static_cast<double>(dims[0]);
  ByteBuffer elements;
  // The item is encoded before the array is touched, so a refusal changes nothing. Blocks without
  // bytes are left to the caller, as there would be no byte to address below.
  if (!(block || appends) || !append_exact(array.ndarray().element_type, dims.subspan(path.size()), item, elements) ||
      elements.empty()) {
    return false;
  }

  NdArray& target = mutable_row_major(array);
  if (block) {
    // `elements` is exactly one block long, so its size turns the block number into a byte offset.
    copy_bytes(&target.storage.mutable_bytes()[*block * elements.size()], elements);
  } else {
    target.storage.append(elements);
    // The first dimension must grow together with the storage.
    ++target.dims.front();
  }
  return true;
}

}  // namespace zop
