// Kernels over raw elements. A buffer that is too short for the call is a bug, and stops the program.
#pragma once

#include "vemk/value/ndarray.h"

namespace zop {

/// Makes `count` pairs out of a plane of real parts and a plane of imaginary parts, each `width` bytes wide.
void interleave_complex(Bytes real, Bytes imaginary, MutableBytes pairs, size_t count, size_t width);
void deinterleave_complex(Bytes pairs, MutableBytes real, MutableBytes imaginary, size_t count, size_t width);

/// Converts `count` values. Integer targets truncate and clamp, with NaN as 0; a logical target tests for non-zero.
void convert_elements(Bytes source, ElementType from, MutableBytes target, ElementType to, size_t count);

/// The array with each element converted as by `convert_elements`.
Result<NdArray> ndarray_cast(const NdArray& array, ElementType type);

}  // namespace zop
