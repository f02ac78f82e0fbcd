/*
 * Builds typed arrays whose storage fits their dimensions, and reads, reorders and detaches them.
 * Sizes are worked out in ndarray_byte_count, which the checked and the allocating constructors
 * both go through. To change the order, ndarray_to_order turns the dimensions into strides and
 * lets gather copy the elements. Nested values are searched for shared views recursively, inside
 * with_stack, as their depth depends on the data.
 */
#include "vemk/value/ndarray.h"

#include <fmt/core.h>

#include <algorithm>

#include "platform/arithmetic.h"
#include "platform/stack.h"

namespace zop {
namespace {

// The size is worked out before `allocate` is called, so dimensions that overflow give an error
// and no request for memory.
Result<NdArray> allocate_ndarray(ElementType type, Dims dims, NdLayout layout, Result<NdStorage> (*allocate)(size_t)) {
  NdStorage storage = TRY(allocate(TRY(ndarray_byte_count(type, dims, layout.complex))));
  return NdArray{std::move(storage), std::move(dims), layout.column_major, layout.complex, type};
}

struct Axis {
  uint64_t extent;
  uint64_t source_stride;
};

/// Writes `target` from front to back, fetching each element from where `axes`, fastest first, say that it is.
template <size_t SIZE>
void gather(const uint8_t* source, std::span<const Axis> axes, MutableBytes target) {
  // Counts the steps taken along each axis but the first, whose entry stays 0 because the inner
  // loop runs through that axis whole.
  std::vector<uint64_t> index(axes.size());
  for (uint8_t* out = target.data(); out != target.data() + target.size();) {
    for (uint64_t i = 0; i < axes[0].extent; ++i, out += SIZE) {
      std::memcpy(out, source + i * axes[0].source_stride * SIZE, SIZE);
    }
    // Moves on like an odometer. To read a 2 by 3 column-major array in row-major order, the axes
    // are {3, 2} and {2, 1}: elements 0, 2 and 4 are written, the source moves on by 1, and 1, 3
    // and 5 follow.
    for (size_t k = 1; k < axes.size(); ++k) {
      if (++index[k] < axes[k].extent) {
        source += axes[k].source_stride * SIZE;
        break;
      }
      // The index has reached the extent, but the source has moved one step fewer, hence the minus
      // one. The loop then carries into the next axis.
      source -= (std::exchange(index[k], 0) - 1) * axes[k].source_stride * SIZE;
    }
  }
}

void gather(const NdArray& array, std::span<const Axis> axes, MutableBytes target) {
  switch (array.element_size()) {
    case 1: return gather<1>(array.bytes().data(), axes, target);
    case 2: return gather<2>(array.bytes().data(), axes, target);
    case 4: return gather<4>(array.bytes().data(), axes, target);
    case 8: return gather<8>(array.bytes().data(), axes, target);
    // What is left is a complex element with parts of 8 bytes.
    default: return gather<16>(array.bytes().data(), axes, target);
  }
}

/// `value` with its views copied out, or nothing if it has none.
std::optional<Value> without_views(const Value& value) {
  if (value.is_ndarray() && value.ndarray().storage.shared_view()) {
    NdArray copy = clone_ndarray(value.ndarray());
    copy.storage = copy_to_owned_buffer(copy.bytes());
    return value_from_ndarray(std::move(copy));
  }
  if (!value.is_array() && !value.is_object()) return std::nullopt;
  return with_stack([&] {
    std::optional<Value> result;
    const size_t size = value.is_array() ? value.array().size() : value.object().size();
    for (size_t i = 0; i < size; ++i) {
      std::optional<Value> child = without_views(value.is_array() ? value.array()[i] : value.object()[i].value);
      if (!child) continue;
      // The result comes into being with the first child that changes. A tree without views
      // therefore yields nothing, and the children are read from `value` throughout.
      if (!result) result = value;
      (value.is_array() ? result->array().mutable_items()[i] : result->object().mutable_value(i)) = std::move(*child);
    }
    return result;
  });
}

}  // namespace

size_t long_axis_count(std::span<const uint64_t> dims) {
  return static_cast<size_t>(std::ranges::count_if(dims, [](uint64_t extent) { return extent > 1; }));
}

Result<size_t> ndarray_byte_count(ElementType type, std::span<const uint64_t> dims, bool complex) {
  std::optional<uint64_t> count = 1;
  for (const uint64_t extent : dims) {
    // The extents before a zero multiply up to the number of empty rows: {16777216, 0} passes and
    // {16777217, 0} is refused. After a zero the count stays 0, whatever extents follow.
    count = extent == 0 && *count > MAX_EMPTY_ROWS ? std::nullopt : checked_mul(*count, extent);
    if (!count) break;
  }
  if (count) count = checked_mul(*count, element_width(type) << complex);
  if (!count) return out_of_range("the array is too large");
  return *count;
}

Result<NdArray> ndarray_new_checked(ElementType type, Dims dims, NdStorage storage, NdLayout layout) {
  const size_t needed = TRY(ndarray_byte_count(type, dims, layout.complex));
  // Storage that is too long is refused as well, because element_count goes by the bytes and not
  // by the dimensions.
  if (storage.bytes().size() != needed) {
    return out_of_range(fmt::format("the array holds {} bytes, but {} dimensions of {} need {}", storage.bytes().size(),
                                    dims.size(), element_name(type), needed));
  }
  return NdArray{std::move(storage), std::move(dims), layout.column_major, layout.complex, type};
}

Result<NdArray> ndarray_zeroed(ElementType type, Dims dims, NdLayout layout) {
  if (dims.empty()) return out_of_range("an N-D array needs at least one dimension");
  return allocate_ndarray(type, std::move(dims), layout, storage_zeroed);
}

Result<NdArray> ndarray_zeroed_fresh(ElementType type, Dims dims, NdLayout layout) {
  return allocate_ndarray(type, std::move(dims), layout, storage_zeroed_fresh);
}

NdArray ndarray_vector(ElementType type, NdStorage storage) {
  const uint64_t count = storage.bytes().size() / element_width(type);
  return {.storage = std::move(storage), .dims = {count}, .element_type = type};
}

NdArray ndarray_from_counts(std::span<const uint64_t> counts) {
  ByteBuffer bytes;
  for (const uint64_t count : counts) bytes.append_le(count);
  return ndarray_vector(ElementType::Uint64, std::move(bytes));
}

NdArray clone_ndarray(const NdArray& array) {
  return {clone_storage(array.storage), array.dims, array.column_major, array.complex, array.element_type};
}

Value value_from_ndarray(NdArray array) { return Value(ValueKind::NdArray, new Boxed<NdArray>{{}, std::move(array)}); }

NdArray& Value::mutable_ndarray() {
  // Copy on write: a payload that other values share is replaced by a clone first, so that they do
  // not see the change.
  if (!payload_->is_unique()) *this = value_from_ndarray(clone_ndarray(ndarray()));
  return static_cast<Boxed<NdArray>*>(payload_)->content;
}

double ndarray_get_f64(const NdArray& array, size_t index) {
  const Bytes bytes = array.bytes();
  // Saturates so that a huge index cannot wrap round to an offset inside the array.
  const size_t offset = saturating_mul(index, array.element_size());
  if (offset >= bytes.size()) fatal("an element index beyond the array");
  return with_storage_type(array.element_type,
                           [&]<class T>(T) { return static_cast<double>(load_le<T>(&bytes[offset])); });
}

// For dims {2, 3, 4} the strides are {12, 4, 1} in row-major order and {1, 2, 6} in column-major
// order.
std::vector<uint64_t> element_strides(std::span<const uint64_t> dims, bool column_major) {
  std::vector<uint64_t> strides(dims.size());
  uint64_t stride = 1;
  for (size_t step = 0; step < dims.size(); ++step) {
    const size_t axis = column_major ? step : dims.size() - 1 - step;
    strides[axis] = stride;
    stride *= dims[axis];
  }
  return strides;
}

NdArray ndarray_to_order(const NdArray& array, bool column_major) {
  const std::vector<uint64_t> strides = element_strides(array.dims, array.column_major);
  std::vector<Axis> axes;
  for (size_t k = 0; k < array.dims.size(); ++k) {
    // An axis of length 1 never takes a step. One of length 0 may be left out too, since the
    // target is then empty and gather does not enter its loop.
    if (array.dims[k] > 1) axes.push_back({array.dims[k], strides[k]});
  }
  if (!column_major) std::ranges::reverse(axes);

  // With fewer than two long axes the bytes stay as they are and only the flag changes. This also
  // keeps gather from being called without axes, as it reads the first one unconditionally.
  const bool moves = array.column_major != column_major && axes.size() > 1;
  NdStorage storage = moves ? storage_for_overwrite(array.bytes().size()) : clone_storage(array.storage);
  if (moves) gather(array, axes, storage.mutable_bytes());
  return {std::move(storage), array.dims, column_major, array.complex, array.element_type};
}

bool has_shared_views(const Value& value) {
  switch (value.kind()) {
    case ValueKind::NdArray: return value.ndarray().storage.shared_view() != nullptr;
    case ValueKind::Array: return with_stack([&] { return std::ranges::any_of(value.array(), has_shared_views); });
    case ValueKind::Object:
      return with_stack([&] { return std::ranges::any_of(value.object(), has_shared_views, &Entry::value); });
    default: return false;
  }
}

// std::move is only a cast here: `value` is moved from only if without_views returned nothing.
Value detach_shared_views(Value value) { return without_views(value).value_or(std::move(value)); }

}  // namespace zop
