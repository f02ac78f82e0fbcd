// Kernels over raw elements. A buffer that is too short for the call is a bug, and stops the program.
#pragma once

#include <type_traits>

#include "platform/arithmetic.h"
#include "vemk/value/ndarray.h"

namespace zop {

/// Makes `count` pairs out of a plane of real parts and a plane of imaginary parts, each `width` bytes wide.
void interleave_complex(Bytes real, Bytes imaginary, MutableBytes pairs, size_t count, size_t width);
void deinterleave_complex(Bytes pairs, MutableBytes real, MutableBytes imaginary, size_t count, size_t width);

/// Changes the byte order of the values of `type` in `bytes`.
void swap_element_bytes(MutableBytes bytes, ElementType type);

/// One value, as `convert_elements` converts it; `To` is `bool` for a logical target.
template <class To, class From>
To convert_number(From value) {
  if constexpr (std::is_same_v<To, bool>) {
    return static_cast<double>(value) != 0;
  } else if constexpr (std::is_same_v<To, Float16>) {
    return Float16::from_double(static_cast<double>(value));
  } else if constexpr (std::is_floating_point_v<To>) {
    return static_cast<To>(static_cast<double>(value));
  } else if constexpr (std::is_integral_v<From>) {
    return saturating_cast<To>(value);
  } else {
    return saturating_cast<To>(static_cast<double>(value));
  }
}

/// Converts `count` values. Integer targets truncate and clamp, with NaN as 0; a logical target tests for non-zero.
void convert_elements(Bytes source, ElementType from, MutableBytes target, ElementType to, size_t count);

/// Appends `elements`, converted as by `convert_elements`, with their high bytes first.
void append_big_endian(ByteBuffer& out, Bytes elements, ElementType from, ElementType to);

/// The array with each element converted as by `convert_elements`.
Result<NdArray> ndarray_cast(const NdArray& array, ElementType type);

}  // namespace zop
