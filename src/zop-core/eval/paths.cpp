/*
 * Reads and writes values at paths, which are lists of keys. Reading steps through copies of
 * values, while writing walks a pointer down from the root and adds missing slots on the way.
 * Slices and typed arrays have no slot to point at, so writing takes their items out, sets the
 * rest of the path inside them by recursion and rebuilds the container.
 */
#include "zop-core/eval/paths.h"

#include <cmath>
#include <new>

#include "zop-core/eval/depth_guard.h"
#include "zop-core/val/describe.h"
#include "zop-core/val/index.h"
#include "zop-core/val/items.h"
#include "zop-core/val/nd_build.h"
#include "zop-core/val/scalar.h"

namespace zop {
namespace {

constexpr double MAX_SET_POSITION = 0x1FFFFFFF;

/// The element that `path` names with one position for each axis, found without making the rows on the way.
std::optional<Value> find_element(const NdArray& array, Path path) {
  // A shorter path names a row rather than an element and is left to the caller.
  if (path.size() != array.dims.size()) return std::nullopt;
  size_t index = 0;
  for (size_t step = 0; step < path.size(); ++step) {
    // The axis that varies fastest must come last. With dims 2 and 3, the path `[1, 0]` gives
    // index 1 * 3 + 0 = 3 by rows, but 0 * 2 + 1 = 1 when column-major.
    const size_t axis = array.column_major ? path.size() - 1 - step : step;
    const auto position =
        path[axis].is_number() ? item_position(path[axis].to_double(), array.dims[axis]) : std::nullopt;
    if (!position) return std::nullopt;
    index = index * array.dims[axis] + *position;
  }
  return nd_element(array, index);
}

// Adds nothing: a missing key, a position out of range or another kind of container gives null.
Value* find_slot(Value& container, const Value& key) {
  if (container.is_object() && key.is_string()) {
    const std::optional<size_t> position = object_find(container.object(), key.text());
    return position ? &container.object().mutable_value(*position) : nullptr;
  }
  if (container.is_array() && key.is_number()) {
    const std::optional<size_t> position = item_position(key.to_double(), container.array().size());
    return position ? &container.array().mutable_items()[*position] : nullptr;
  }
  return nullptr;
}

/// The item at `key`, which is numeric; the array is padded with nulls to reach it.
EvalResult<Value*> make_item_slot(Array& items, const Value& key) {
  // Rounds down before the sign is looked at, so 1.7 means 1 and -0.5 means -1, the last item.
  double index = std::floor(number_as_f64(key));
  // NaN must be caught first, as it would pass both range checks below.
  if (std::isnan(index)) return eval_error("Cannot set array element at NaN index");
  // With 3 items, -1 becomes 2, while -4 becomes -1 and is refused.
  if (index < 0) index += static_cast<double>(items.size());
  if (index < 0) return eval_error("Out of bounds negative array index");
  // Checked before the cast and the resize, so that one large index cannot ask for a huge array.
  if (index > MAX_SET_POSITION) return eval_error("Array index too large");
  const auto position = static_cast<size_t>(index);
  try {
    if (position >= items.size()) items.resize(position + 1);
  } catch (const std::bad_alloc&) {
    return eval_error("Out of memory");
  }
  return &items.mutable_items()[position];
}

/// The slot for `key` in a plain container or a null, which is added if it is missing.
EvalResult<Value*> make_slot(Value& container, const Value& key) {
  if (Value* slot = find_slot(container, key)) return slot;
  // A null takes the kind that the key calls for, and the branches below then treat it as an empty
  // container.
  if (container.is_null() && key.is_string()) container = ObjectMap();
  if (container.is_null() && is_numeric(key)) container = Array();
  if (container.is_array() && is_numeric(key)) return make_item_slot(container.array(), key);
  if (container.is_object() && key.is_string()) {
    // `find_slot` has found no such key, so this makes no duplicate. The new entry is the last
    // one.
    object_push_entry(container.object(), key.string(), Value());
    return &container.object().mutable_value(container.object().size() - 1);
  }
  if (container.is_string() && key.is_object()) return eval_error("Cannot update string slices");
  return cannot_index(container, key);
}

/// For a list or a null, when `path` starts with a slice.
EvalResult<void> set_in_slice(Value& container, Path path, Value value) {
  const Array items = container.is_null() ? Array() : list_items(container);
  const SliceRange range = TRY(slice_range(items.size(), path.front().object()));
  // The rest of the path is applied to a copy of the slice, which may come back with another
  // length: setting positions 1 to 3 of `[0, 1, 2, 3]` to `[9]` gives `[0, 9, 3]`.
  Value slice = Array::copy_of(std::span(items).subspan(range.from, range.size()));
  TRY(set_path_value(slice, path.subspan(1), std::move(value)));
  if (!is_list(slice)) return eval_error("A slice of an array can only be assigned another array");
  Array spliced = Array::copy_of(std::span(items).first(range.from));
  spliced.append(list_items(std::move(slice)));
  spliced.append(std::span(items).subspan(range.to));
  container = rebuild_container(container, std::move(spliced));
  return {};
}

/// For a typed array, when `path` starts with a position.
EvalResult<void> set_in_typed_array(Value& array, Path path, Value value) {
  // Tried first, as it avoids taking the array apart. `value` is moved only after this has failed.
  if (nd_set_item(array, path, value)) return {};
  Array items = nd_first_axis_items(array.ndarray());
  TRY(set_path_value(*TRY(make_item_slot(items, path.front())), path.subspan(1), std::move(value)));
  array = rebuild_container(array, std::move(items));
  return {};
}

}  // namespace

EvalResult<Array> path_arg_to_vec(const Value& path) {
  if (!is_list(path)) return eval_error("Path must be specified as an array");
  return list_items(path);
}

EvalResult<Value> get_path_value(const Value& root, Path path) {
  Value current = root;
  // Stops at the first null, so any keys after it are ignored and the result is null.
  for (; !path.empty() && !current.is_null(); path = path.subspan(1)) {
    if (current.is_ndarray()) {
      if (std::optional<Value> element = find_element(current.ndarray(), path)) return std::move(*element);
    }
    current = TRY(index_value(current, path.front()));
  }
  return current;
}

// An empty path gives the root itself. A slice or a step into a typed array gives null, as
// `find_slot` handles neither.
Value* find_path_slot(Value& root, Path path) {
  Value* slot = &root;
  for (size_t i = 0; slot && i < path.size(); ++i) slot = find_slot(*slot, path[i]);
  return slot;
}

// Setting `["a", 1]` to 5 in a null makes an object, then an array padded to two items: `{"a":
// [null, 5]}`. If a later key fails, containers made for earlier ones stay in `root`.
EvalResult<void> set_path_value(Value& root, Path path, Value value) {
  Value* slot = &root;
  for (; !path.empty(); path = path.subspan(1)) {
    const Value& key = path.front();
    if (key.is_object() && (slot->is_null() || is_list(*slot))) {
      // The callee handles the whole remaining path and calls back into this function, so nesting
      // is guarded. Plain keys only loop.
      return with_depth_guard([&] { return set_in_slice(*slot, path, std::move(value)); });
    }
    if (slot->is_ndarray() && is_numeric(key)) {
      return with_depth_guard([&] { return set_in_typed_array(*slot, path, std::move(value)); });
    }
    slot = TRY(make_slot(*slot, key));
  }
  *slot = std::move(value);
  return {};
}

}  // namespace zop
