// Indexing and slicing. Positions count the items of arrays, the first axis of typed arrays and the characters of
// strings; a negative one counts from the end, and one out of range is no error.
#pragma once

#include <optional>

#include "zop-core/val/error.h"

namespace zop {

/// `container[key]`: a member, an item, a slice for a slice key, or the positions of a sub-array.
EvalResult<Value> index_value(const Value& container, const Value& key);

/// The error for a container that cannot be indexed by such a key.
[[gnu::cold]] std::unexpected<EvalError> cannot_index(const Value& container, const Value& key);

/// The item that `index` names in a list of `length` items; none if it is NaN or out of range.
std::optional<size_t> item_position(double index, size_t length);

/// `container[start:end]`.
EvalResult<Value> index_with_object(const Value& container, const Value& start, const Value& end);

/// The form in which a slice stands in a path: {"start": start, "end": end}.
Value slice_key(Value start, Value end);

struct SliceBounds {
  Value start;
  Value end;
};

/// The bounds of a slice key, which must have both.
EvalResult<SliceBounds> slice_bounds(const ObjectMap& key);

/// The positions from `from` up to, but without, `to`; `from` is never the greater.
struct SliceRange {
  size_t from;
  size_t to;

  size_t size() const { return to - from; }
};

/// What the bounds, each null or a number, select of `length` items.
EvalResult<SliceRange> slice_range(size_t length, const Value& start, const Value& end);
EvalResult<SliceRange> slice_range(size_t length, const ObjectMap& key);

}  // namespace zop
