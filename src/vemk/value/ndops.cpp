/*
 * Copies, byte-swaps and converts runs of elements in raw buffers; ndarray_cast applies the
 * conversion to a whole array. The complex and converting routines first pass their buffers to
 * require, which calls fatal when one is too short for the count. Elements are little-endian,
 * except in what append_big_endian leaves behind.
 */
#include "vemk/value/ndops.h"

namespace zop {
namespace {

void require(Bytes buffer, size_t count, size_t width) {
  // The product saturates, so a count that would overflow fails the check instead of wrapping
  // round to a small size.
  if (buffer.size() < saturating_mul(count, width)) fatal("ndops: short buffer");
}

template <size_t WIDTH>
void copy_strided(const uint8_t* source, size_t source_step, uint8_t* target, size_t target_step, size_t count) {
  for (size_t i = 0; i < count; ++i) std::memcpy(target + i * target_step, source + i * source_step, WIDTH);
}

/// Copies `count` items of `width` bytes; the steps are in items.
void copy_strided(Bytes source, size_t source_step, MutableBytes target, size_t target_step, size_t count,
                  size_t width) {
  // Each width gets a loop of its own with a memcpy of constant size. A width other than 1, 2 or 4
  // is copied as 8.
  const auto copy = width == 1   ? copy_strided<1>
                    : width == 2 ? copy_strided<2>
                    : width == 4 ? copy_strided<4>
                                 : copy_strided<8>;
  copy(source.data(), source_step * width, target.data(), target_step * width, count);
}

}  // namespace

void interleave_complex(Bytes real, Bytes imaginary, MutableBytes pairs, size_t count, size_t width) {
  require(real, count, width);
  require(imaginary, count, width);
  require(pairs, count, 2 * width);
  // Without items `pairs` may be empty, and subspan(width) would then reach past its end.
  if (count == 0) return;
  copy_strided(real, 1, pairs, 2, count, width);
  copy_strided(imaginary, 1, pairs.subspan(width), 2, count, width);
}

void deinterleave_complex(Bytes pairs, MutableBytes real, MutableBytes imaginary, size_t count, size_t width) {
  require(real, count, width);
  require(imaginary, count, width);
  require(pairs, count, 2 * width);
  if (count == 0) return;
  copy_strided(pairs, 2, real, 1, count, width);
  copy_strided(pairs.subspan(width), 2, imaginary, 1, count, width);
}

void swap_element_bytes(MutableBytes bytes, ElementType type) {
  if (element_width(type) == 1) return;
  with_storage_type(type, [data = bytes.data(), size = bytes.size()]<class T>(T) {
    // Loading big-endian and storing little-endian reverses each element in place, so a second
    // call restores it.
    for (size_t i = 0; i + sizeof(T) <= size; i += sizeof(T)) store_le(data + i, load_be<T>(data + i));
  });
}

void convert_elements(Bytes source, ElementType from, MutableBytes target, ElementType to, size_t count) {
  require(source, count, element_width(from));
  require(target, count, element_width(to));
  if (from == to) return copy_bytes(target.data(), source.first(count * element_width(from)));
  with_storage_type(from, [&]<class From>(From) {
    const auto convert_all = [in = source.data(), out = target.data(), count]<class To>(To) {
      for (size_t i = 0; i < count; ++i)
        store_le(out + i * sizeof(To), convert_number<To>(load_le<From>(in + i * sizeof(From))));
    };
    // with_storage_type would pass a uint8_t for Logical. The bool keeps it distinct from a plain
    // byte in convert_number.
    to == ElementType::Logical ? convert_all(bool{}) : with_storage_type(to, convert_all);
  });
}

void append_big_endian(ByteBuffer& out, Bytes elements, ElementType from, ElementType to) {
  const size_t count = elements.size() / element_width(from);
  const MutableBytes added(out.extend(count * element_width(to)), count * element_width(to));
  convert_elements(elements, from, added, to, count);
  // convert_elements writes little-endian, so the swap must come after it and touch only the bytes
  // just added.
  swap_element_bytes(added, to);
}

Result<NdArray> ndarray_cast(const NdArray& array, ElementType type) {
  if (type == array.element_type) return clone_ndarray(array);
  NdArray result = TRY(ndarray_zeroed(type, array.dims, array.layout()));
  // Each part of a complex element is converted as a number of its own: 3 complex elements make a
  // count of 6.
  const size_t count = array.element_count() << array.complex;
  convert_elements(array.bytes(), array.element_type, result.storage.mutable_bytes(), type, count);
  return result;
}

}  // namespace zop
