/*
 * Arrays are built over counted or shared bytes to check what construction refuses, how elements
 * are reordered and when a view lets go of its input. The later tests drop to the functions on raw
 * bytes, which convert elements, round halves and interleave complex planes.
 */
#include "vemk/value/ndarray.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <numeric>

#include "vemk/value/ndops.h"

namespace zop {
namespace {

using enum ElementType;

ByteBuffer counting_bytes(size_t count) {
  ByteBuffer bytes = ByteBuffer::zeroed(count);
  std::iota(bytes.begin(), bytes.end(), 0);
  return bytes;
}

TEST(NdArray, ConstructorsCheckSizes) {
  // Six elements of two bytes, doubled for the imaginary parts, make 24.
  EXPECT_EQ(ndarray_new_checked(Int16, {2, 3}, counting_bytes(12), {.complex = true}).error().text(),
            "the array holds 12 bytes, but 2 dimensions of int16 need 24");
  // 2^32 by 2^32 wraps to zero in 64 bits, so the product can't be checked after the fact. A zero
  // dimension doesn't excuse large ones before it, though {0, 2^60} below is accepted.
  for (const Dims& dims : {Dims{1ull << 32, 1ull << 32}, Dims{1ull << 62}, Dims{1ull << 50, 0}, Dims{4097, 4096, 0}}) {
    EXPECT_EQ(ndarray_zeroed(Double, dims).error().text(), "the array is too large");
  }
  EXPECT_TRUE(ndarray_zeroed(Double, {3, 0}) && ndarray_zeroed(Double, {0, 1ull << 60}));
  // 2^62 bytes can be counted in 64 bits, so this gets past the size check and fails on the
  // allocation instead.
  EXPECT_EQ(ndarray_zeroed(Uint8, {1ull << 62}).error().text(),
            "an allocation of 4611686018427387904 bytes is beyond what this process can get");
}

TEST(NdArray, AReusedMappingIsZeroed) {
  // The storage is released at the end of the statement, which leaves dirty memory that the next,
  // smaller request may be given.
  std::ranges::fill(storage_zeroed(10 * MIB)->mutable_bytes(), 0xAB);
  EXPECT_EQ(std::ranges::count(storage_zeroed(8 * MIB)->bytes(), 0), 8 * 1024 * 1024);
}

TEST(NdArray, ReordersBothWays) {
  const NdArray rows = *ndarray_new_checked(Uint8, {2, 1, 3, 2}, counting_bytes(12));
  const NdArray columns = ndarray_to_order(rows, true);
  // In column order the first index moves fastest, and a step in it skips six bytes: 0, 6, then 2,
  // 8.
  EXPECT_TRUE(std::ranges::equal(columns.bytes(), std::array{0, 6, 2, 8, 4, 10, 1, 7, 3, 9, 5, 11}));
  EXPECT_TRUE(std::ranges::equal(ndarray_to_order(columns, false).bytes(), rows.bytes()));
}

TEST(NdArray, DetachingLetsGoOfTheInput) {
  const ByteStore input = std::make_shared<const ByteBuffer>(counting_bytes(8));
  // The view covers bytes 5 and 6, so its element 1 is 6. It is moved into the value below so that
  // no other owner is left to keep `input` alive.
  NdArray view = *ndarray_new_checked(Uint8, {2}, SharedView{input, input->bytes().subspan(5, 2)});
  Value value = ObjectMap{{"a", Array{Value(), value_from_ndarray(std::move(view))}}};
  EXPECT_TRUE(has_shared_views(value));
  value = detach_shared_views(std::move(value));
  EXPECT_EQ(input.use_count(), 1);
  EXPECT_EQ(ndarray_get_f64(value.object().get("a")->array()[1].ndarray(), 1), 6);
}

template <class To, class From>
To converted(From value, ElementType from, ElementType to) {
  // Eight bytes hold the widest element in use. `from` and `to` must match the sizes of From and
  // To.
  uint8_t source[8], target[8];
  store_le(source, value);
  convert_elements(source, from, target, to, 1);
  return load_le<To>(target);
}

// NaN becomes 0 as an integer but true as Logical. 2^53 + 1 must come through intact, which a
// detour through double would prevent.
TEST(Ndops, ConversionsTruncateAndClamp) {
  EXPECT_EQ(converted<uint8_t>(300.7, Double, Uint8), 255);
  EXPECT_EQ(converted<int8_t>(-3.9, Double, Int8), -3);
  EXPECT_EQ(converted<int32_t>(double{NAN}, Double, Int32), 0);
  EXPECT_EQ(converted<uint8_t>(double{NAN}, Double, Logical), 1);
  EXPECT_EQ(converted<uint8_t>(int8_t{-1}, Int8, Char), 0);
  EXPECT_EQ(converted<int64_t>(UINT64_MAX, Uint64, Int64), INT64_MAX);
  EXPECT_EQ(converted<uint64_t>(int64_t{9007199254740993}, Int64, Uint64), 9007199254740993u);
}

TEST(Ndops, HalvesRoundToNearestEven) {
  // 65520 lies midway between 65504 and the next step, 65536, and goes to infinity. 2^-25 is half
  // the smallest half and goes to 0, while 3 * 2^-25 is one and a half of them and goes to 2.
  const std::pair<double, uint16_t> cases[] = {{1, 0x3C00},  {65519, 0x7BFF}, {65520, 0x7C00},       {-0.0, 0x8000},
                                               {0x1p-25, 0}, {0x3p-25, 2},    {1 + 0x1p-11, 0x3C00}, {2047.5, 0x6800}};
  for (const auto& [value, bits] : cases) EXPECT_EQ(Float16::from_double(value).bits, bits) << value;
  // From -0 through negative infinity; the patterns above 0xFC00 are NaNs and are left out.
  for (uint16_t bits = 0x8000; bits <= 0xFC00; ++bits) {
    ASSERT_EQ(Float16::from_double(static_cast<double>(Float16{bits})).bits, bits);
  }
}

TEST(Ndops, ComplexPlanesInterleaveAndSplit) {
  const uint8_t real[] = {1, 2, 3, 4}, imaginary[] = {5, 6, 7, 8};
  uint8_t pairs[8], first[4], second[4];
  // Two elements of two bytes each, so pairs of bytes move together.
  interleave_complex(real, imaginary, pairs, 2, 2);
  EXPECT_TRUE(std::ranges::equal(pairs, std::array{1, 2, 5, 6, 3, 4, 7, 8}));
  deinterleave_complex(pairs, first, second, 2, 2);
  EXPECT_TRUE(std::ranges::equal(first, real) && std::ranges::equal(second, imaginary));
}

}  // namespace
}  // namespace zop
