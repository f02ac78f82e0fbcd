/*
 * Sums, finds extremes and merges axes of typed arrays. One-dimensional arrays of plain numbers
 * take loops over the raw bytes, chosen by `with_storage_type`, while other arrays go item by item
 * through the general operations. Adding up the rows of an array with more axes is the same as
 * merging its first two, so `nd_add` hands that to `nd_flatten`, which changes the dimensions and
 * leaves the elements to `nd_reshape`.
 */
#include "zop-core/val/nd_reduce.h"

#include <algorithm>
#include <cmath>
#include <functional>
#include <numeric>

#include "platform/arithmetic.h"
#include "zop-core/val/arithmetic.h"
#include "zop-core/val/elements.h"
#include "zop-core/val/items.h"
#include "zop-core/val/nd_build.h"

namespace zop {
namespace {

template <std::integral T>
Value sum_of(Bytes elements) {
  // The sum of one block fits an integer of twice the width or more, for which the loop is vectorised.
  constexpr size_t BLOCK_SIZE = 32 * KIB;
  using BlockSum = std::conditional_t<sizeof(T) <= 2, int32_t, std::conditional_t<sizeof(T) == 4, int64_t, Int128>>;
  Int128 sum = 0;
  for (size_t start = 0; start < elements.size(); start += BLOCK_SIZE) {
    const Bytes block = piece_of(elements, start, BLOCK_SIZE);
    // With two-byte elements a block has 16384 of them, at most 65535 each, which makes about
    // 1.07e9 and fits 32 bits.
    BlockSum block_sum = 0;
    for (size_t i = 0; i < block.size() / sizeof(T); ++i) block_sum += load_le<T>(block.data() + i * sizeof(T));
    sum += block_sum;
  }
  // A sum stays an integer when a double might round it and 64 signed bits can hold it. Larger
  // sums become the nearest double.
  const bool needs_integer = std::max(sum, -sum) > MAX_EXACT_INTEGER && sum == static_cast<int64_t>(sum);
  return needs_integer ? Value::from_i64(static_cast<int64_t>(sum)) : Value::from_f64(static_cast<double>(sum));
}

template <class T>
Value sum_of(Bytes elements) {
  // Negative zero is the start that changes nothing: with 0.0, an array of negative zeros would
  // add up to positive zero.
  double sum = -0.0;
  for (size_t i = 0; i < elements.size(); i += sizeof(T)) sum += static_cast<double>(load_le<T>(&elements[i]));
  return Value::from_f64(sum);
}

/// Chooses as `extreme_position` does, to which a NaN is less than everything.
template <class T, Extreme EXTREME>
T extreme_of(Bytes elements) {
  using Number = std::conditional_t<std::is_same_v<T, Float16>, double, T>;
  // The caller must make sure that there is an element.
  T best = load_le<T>(elements.data());
  for (size_t i = 1; i < elements.size() / sizeof(T); ++i) {
    const T element = load_le<T>(elements.data() + i * sizeof(T));
    const auto number = static_cast<Number>(element);
    const bool is_less = number < static_cast<Number>(best) || std::isnan(number);
    // On a tie the least keeps the earlier element and the greatest takes the later one. For 3,
    // NaN, 1 the least is NaN and the greatest is 3.
    best = is_less == (EXTREME == Extreme::Least) ? element : best;
  }
  return best;
}

}  // namespace

EvalResult<Value> nd_add(Value array) {
  const NdArray& typed = array.ndarray();
  if (nd_length(typed) == 0) return Value();
  if (typed.dims.size() > 1) return nd_flatten(std::move(array), 1);
  if (!typed.complex && typed.element_type != ElementType::Logical && typed.element_type != ElementType::Char) {
    return with_storage_type(typed.element_type, [&]<class T>(T) { return sum_of<T>(typed.bytes()); });
  }
  Value sum;
  for (size_t i = 0; i < nd_length(typed); ++i) TRY(add_in_place(sum, nd_item(typed, i)));
  return sum;
}

Value nd_min_max(const NdArray& array, Extreme extreme) {
  if (nd_length(array) == 0) return Value();
  if (array.dims.size() > 1 || array.complex) {
    const Array items = nd_first_axis_items(array);
    return items[extreme_position(items, extreme)];
  }
  return with_storage_type(array.element_type, [&]<class T>(T) {
    const T best = extreme == Extreme::Least ? extreme_of<T, Extreme::Least>(array.bytes())
                                             : extreme_of<T, Extreme::Greatest>(array.bytes());
    // `best` is still in its stored form, so decoding it gives the result the element type of the
    // array.
    return decode_element(array.element_type, reinterpret_cast<const uint8_t*>(&best));
  });
}

EvalResult<Value> nd_flatten(Value array, double depth) {
  Dims dims = array.ndarray().dims;
  // Saturation keeps a huge depth from wrapping round to a small count of axes.
  const size_t wanted = depth < 0 ? SIZE_MAX : saturating_add(saturating_cast<size_t>(depth), 1);
  const auto rest = dims.begin() + static_cast<ptrdiff_t>(std::min(wanted, dims.size()));
  const uint64_t merged = std::accumulate(dims.begin(), rest, uint64_t{1}, std::multiplies());
  // For dimensions 2, 3, 4 and depth 1, the first two give way to 6, which leaves 6, 4. Depth 0
  // puts back what it took out.
  dims.insert(dims.erase(dims.begin(), rest), merged);
  return nd_reshape(std::move(array), std::move(dims));
}

}  // namespace zop
