/*
 * Implements indexing and slicing for lists, objects, strings and null. index_value picks the
 * meaning from the kinds of container and key. Slices go on to index_with_object, which has
 * slice_range turn both bounds into positions that fit the length. A missing member or an item out
 * of range yields null, while an unsuitable pair of kinds yields an error.
 */
#include "zop-core/val/index.h"

#include <algorithm>
#include <cmath>

#include "platform/arithmetic.h"
#include "zop-core/val/describe.h"
#include "zop-core/val/items.h"
#include "zop-core/val/order.h"
#include "zop-core/val/scalar.h"
#include "zop-core/val/text.h"

namespace zop {
namespace {

std::unexpected<EvalError> bad_slice() { return eval_error("Array/string slice indices must be integers"); }

enum class Bound { Start, End };

/// A fractional bound widens the slice. Null and NaN leave that end open.
EvalResult<size_t> slice_index(size_t length, const Value& bound, Bound side) {
  if (!bound.is_null() && !is_numeric(bound)) return bad_slice();
  double position = bound.is_null() ? NAN : number_as_f64(bound);
  if (std::isnan(position)) return side == Bound::Start ? 0 : length;
  // With length 5, a bound of -1.5 becomes 3.5, which gives 3 as a start and 4 as an end. A bound
  // of -9 becomes -4 and saturates to 0.
  if (position < 0) position += static_cast<double>(length);
  return std::min(saturating_cast<size_t>(side == Bound::Start ? position : std::ceil(position)), length);
}

/// Every position at which the items of `part` follow one another in `items`.
Array subarray_positions(const Array& items, const Array& part) {
  Array positions;
  // Matches may overlap: [1,1] is found in [1,1,1] at 0 and 1. An empty part is found nowhere.
  for (size_t i = 0; !part.empty() && i + part.size() <= items.size(); ++i) {
    const auto equal = [](const Value& left, const Value& right) { return values_equal(left, right); };
    if (std::equal(part.begin(), part.end(), items.begin() + i, equal)) positions.push_back(count_value(i));
  }
  return positions;
}

}  // namespace

EvalResult<Value> index_value(const Value& container, const Value& key) {
  if (container.is_object() && key.is_string()) {
    const Value* member = container.object().get(key.text());
    return member ? *member : Value();
  }
  if (is_list(container)) {
    if (is_numeric(key)) {
      const std::optional<size_t> position = item_position(number_as_f64(key), list_length(container));
      return position ? list_item(container, *position) : Value();
    }
    // Only lists are sliced by an object key here. A string with such a key ends in the error
    // below, although index_with_object itself slices strings.
    if (key.is_object()) {
      const SliceBounds bounds = TRY(slice_bounds(key.object()));
      return index_with_object(container, bounds.start, bounds.end);
    }
    if (is_list(key)) return subarray_positions(list_items(container), list_items(key));
  }
  // The members of an object key are not looked at when the container is null, so even one without
  // bounds gives null. An array as the key is still an error.
  if (container.is_null() && (key.is_string() || is_numeric(key) || key.is_object())) return Value();
  return cannot_index(container, key);
}

std::unexpected<EvalError> cannot_index(const Value& container, const Value& key) {
  const std::string_view type = language_type_name(container);
  if (key.is_string()) return eval_error("Cannot index {} with string \"{}\"", type, lossy_text(key.string()).view());
  return eval_error("Cannot index {} with {}", type, language_type_name(key));
}

std::optional<size_t> item_position(double index, size_t length) {
  // Rounding down before adding the length makes -0.5 name the last item, as -1 does, while 1.7
  // names item 1.
  if (index < 0) index = std::floor(index) + static_cast<double>(length);
  // The range is tested as doubles before the cast, because converting a negative or too large
  // double to size_t is undefined. NaN fails both comparisons and so gives none.
  if (index >= 0 && index < static_cast<double>(length)) return static_cast<size_t>(index);
  return std::nullopt;
}

EvalResult<Value> index_with_object(const Value& container, const Value& start, const Value& end) {
  // Null is answered before the bounds are examined, so bounds of the wrong type raise no error
  // here.
  if (container.is_null()) return Value();
  if (container.is_string()) {
    const SliceRange range = TRY(slice_range(character_count(container.string()), start, end));
    return slice_characters(container.string(), range.from, range.to);
  }
  // An empty object serves as the key because the message names only the key's type.
  if (!is_list(container)) return cannot_index(container, ObjectMap());
  const SliceRange range = TRY(slice_range(list_length(container), start, end));
  if (container.is_ndarray()) return nd_slice_items(container.ndarray(), range.from, range.to);
  return Array::copy_of(std::span(container.array()).subspan(range.from, range.size()));
}

Value slice_key(Value start, Value end) { return ObjectMap{{"start", std::move(start)}, {"end", std::move(end)}}; }

EvalResult<SliceBounds> slice_bounds(const ObjectMap& key) {
  const Value* start = key.get("start");
  const Value* end = key.get("end");
  if (!start || !end) return bad_slice();
  return SliceBounds{*start, *end};
}

EvalResult<SliceRange> slice_range(size_t length, const Value& start, const Value& end) {
  const size_t from = TRY(slice_index(length, start, Bound::Start));
  const size_t to = TRY(slice_index(length, end, Bound::End));
  // Crossed bounds give an empty range instead of a size that wraps around: [4:2] on five items
  // becomes 4 up to 4.
  return SliceRange{from, std::max(from, to)};
}

EvalResult<SliceRange> slice_range(size_t length, const ObjectMap& key) {
  const SliceBounds bounds = TRY(slice_bounds(key));
  return slice_range(length, bounds.start, bounds.end);
}

}  // namespace zop
