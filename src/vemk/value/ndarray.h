#pragma once

#include <span>
#include <vector>

#include "vemk/error.h"
#include "vemk/value/storage.h"
#include "vemk/value/value.h"

namespace zop {

/// The extent of each axis, first axis first. No axes at all describe one element.
using Dims = std::vector<uint64_t>;

struct NdLayout {
  bool column_major = false;  ///< the first index varies fastest, not the last
  bool complex = false;       ///< each element is a real part followed by an imaginary part
};

/// A typed N-dimensional array. Its storage holds exactly the elements that its dimensions call for, little-endian;
/// the constructors below see to that.
struct NdArray {
  NdStorage storage;
  Dims dims;
  bool column_major = false;
  bool complex = false;
  ElementType element_type = ElementType::Uint8;

  NdLayout layout() const { return {.column_major = column_major, .complex = complex}; }
  Bytes bytes() const { return storage.bytes(); }
  /// In bytes, with both parts of a complex element.
  size_t element_size() const { return element_width(element_type) << complex; }
  size_t element_count() const { return bytes().size() / element_size(); }
};

/// How many axes are longer than 1. With fewer than two, both orders store the elements alike.
size_t long_axis_count(std::span<const uint64_t> dims);

/// Whether the elements would have to move to be in row-major order.
inline bool is_transposed(const NdArray& array) { return array.column_major && long_axis_count(array.dims) > 1; }

/// How many empty rows an array without elements may have. They cost nothing to store, but all memory to print.
inline constexpr uint64_t MAX_EMPTY_ROWS = uint64_t{1} << 24;

/// The number of bytes that such an array holds, unless it is too large.
Result<size_t> ndarray_byte_count(ElementType type, std::span<const uint64_t> dims, bool complex);

Result<NdArray> ndarray_new_checked(ElementType type, Dims dims, NdStorage storage, NdLayout layout = {});
Result<NdArray> ndarray_zeroed(ElementType type, Dims dims, NdLayout layout = {});
/// For a caller that will write every element: the pages are not touched, and `dims` may be empty.
Result<NdArray> ndarray_zeroed_fresh(ElementType type, Dims dims, NdLayout layout = {});

/// A one-dimensional array of as many elements as `storage` holds.
NdArray ndarray_vector(ElementType type, NdStorage storage);
/// A one-dimensional array of type `Uint64`.
NdArray ndarray_from_counts(std::span<const uint64_t> counts);

NdArray clone_ndarray(const NdArray& array);
Value value_from_ndarray(NdArray array);

inline const NdArray& Value::ndarray() const { return static_cast<const Boxed<NdArray>*>(payload_)->content; }

/// The element at `index` in storage order; of a complex element, the real part.
double ndarray_get_f64(const NdArray& array, size_t index);

/// The distance in elements between neighbours along each axis.
std::vector<uint64_t> element_strides(std::span<const uint64_t> dims, bool column_major);

/// The same elements, stored in the given order.
NdArray ndarray_to_order(const NdArray& array, bool column_major);

/// Whether a typed array anywhere in `value` still points into the bytes that it was read from.
bool has_shared_views(const Value& value);
/// Gives each such array bytes of its own.
Value detach_shared_views(Value value);

}  // namespace zop
