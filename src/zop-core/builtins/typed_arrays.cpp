// The natives that make, inspect, convert and map typed arrays.

#include <algorithm>

#include "platform/arithmetic.h"
#include "platform/stack.h"
#include "zop-core/builtins/table.h"
#include "zop-core/fmt/printer.h"
#include "zop-core/val/describe.h"
#include "zop-core/val/elements.h"
#include "zop-core/val/items.h"
#include "zop-core/val/narrow.h"
#include "zop-core/val/nd_build.h"
#include "zop-core/val/scalar.h"

namespace zop {
namespace {

/// A plain array counts as one dimension, whatever it holds.
Dims outer_dims(const Value& value) {
  if (value.is_ndarray()) return value.ndarray().dims;
  // The plain array [[1,2],[3,4]] has the shape [2]. A value that is no array has no dimensions,
  // so ndim gives 0 and shape gives [].
  return value.is_array() ? Dims{value.array().size()} : Dims();
}

EvalResult<Value> isnd(Value input) { return Value::from_bool(input.is_ndarray()); }

EvalResult<Value> ndim(Value input) { return count_value(outer_dims(input).size()); }

EvalResult<Value> shape(Value input) {
  Array extents;
  for (const uint64_t extent : outer_dims(input)) extents.push_back(count_value(extent));
  return extents;
}

// A typed array counts its elements over all dimensions, a plain one just its outer items:
// [[1,2],[3,4]] gives 4 when typed and 2 when plain. Any other value, null included, counts as 1.
EvalResult<Value> numel(Value input) {
  if (input.is_ndarray()) return count_value(input.ndarray().element_count());
  return count_value(input.is_array() ? input.array().size() : 1);
}

EvalResult<Value> dtype(Value input) {
  if (input.is_ndarray()) return String(element_name(input.ndarray().element_type));
  if (input.is_number()) return String(element_name(input.element_type()));
  // A number kept as text is called "bignum" only if it is written as an integer; one with a
  // fraction is reported as "double".
  if (input.is_bignum()) return String(is_integer_literal(input.text()) ? "bignum" : "double");
  // Plain arrays, strings and the other remaining kinds have no element type.
  return Value();
}

EvalResult<ElementType> element_type_arg(const Value& name) {
  // A name that is no string ends in the same error as an unknown one.
  const std::optional<ElementType> type = name.is_string() ? element_type_from_name(name.text()) : std::nullopt;
  if (!type) return value_error(name, "is not an element type");
  return *type;
}

EvalResult<Value> ndarray_inferred(Value input) { return ndarray_from_nested(input, infer_element_type(input)); }

EvalResult<Value> ndarray_of_type(Value input, const Value& name) {
  return ndarray_from_nested(input, TRY(element_type_arg(name)));
}

EvalResult<Value> astype(Value input, const Value& name) {
  const ElementType type = TRY(element_type_arg(name));
  // What is no number takes the same path as `ndarray` with a type name.
  if (!is_numeric(input)) return ndarray_from_nested(input, type);
  // A single number is stored as an element and read back, which gives it the chosen type. The
  // buffer has room for eight bytes. Where the type does not take the number, the result is a
  // double.
  uint8_t element[sizeof(uint64_t)];
  return store_element(type, input, element) ? decode_element(type, element) : Value::from_f64(number_as_f64(input));
}

std::optional<uint64_t> checked_product(const Dims& dims) {
  // Starting from 1 gives no dimensions the product 1, which is a single element. An overflow
  // leaves the product null, and that ends the loop.
  std::optional<uint64_t> product = 1;
  for (size_t i = 0; product && i < dims.size(); ++i) product = checked_mul(*product, dims[i]);
  return product;
}

/// The dimensions that `request` asks of `count` elements. Negative entries are 1, but the last takes what is left.
EvalResult<Dims> requested_dims(const Value& request, size_t count) {
  if (!is_list(request)) return eval_error("reshape needs an array of dimensions");
  Dims dims;
  std::optional<size_t> inferred;
  for (const Value& entry : list_items(request)) {
    if (!is_numeric(entry)) return eval_error("reshape dimensions must be numbers");
    const double extent = number_as_f64(entry);
    // The position is noted before the push, while the size is still the index of this entry. A
    // later negative entry replaces it.
    if (extent < 0) inferred = dims.size();
    dims.push_back(extent < 0 ? 1 : saturating_cast<uint64_t>(extent));
  }
  if (inferred) {
    // An overflow is turned into 0, so one test refuses both and also keeps the remainder from
    // dividing by zero. For 6 elements, [2,-1] has the product 2 * 1 and the last dimension
    // becomes 3; [4,-1] is refused, as 4 does not divide 6.
    const uint64_t given = checked_product(dims).value_or(0);
    if (given == 0 || count % given != 0) return eval_error("reshape: cannot infer the dimension");
    dims[*inferred] = count / given;
  }
  // A product that overflowed is null and equals no count, so it is refused here too.
  if (checked_product(dims) != count) {
    return eval_error("cannot reshape an array of {} elements to {}", count, value_to_json(request));
  }
  return dims;
}

EvalResult<Value> reshape(Value input, const Value& request) {
  // A plain input is made a typed array first, because the count of elements is read from it
  // below.
  if (!input.is_ndarray()) input = TRY(ndarray_inferred(std::move(input)));
  // The dimensions are worked out before the input is moved away, as they need its element count.
  Dims dims = TRY(requested_dims(request, input.ndarray().element_count()));
  return nd_reshape(std::move(input), std::move(dims));
}

/// The part of `array` that starts at the element `first` and has the dimensions from `axis` on.
Array nest_axis(const NdArray& array, std::span<const uint64_t> strides, size_t axis, size_t first) {
  const bool is_last = axis + 1 == array.dims.size();
  Array items;
  items.reserve_extra(array.dims[axis]);
  for (size_t i = 0; i < array.dims[axis]; ++i) {
    // For the dimensions [2,3] stored by rows, the strides are 3 and 1: the second row starts at 3
    // and its last element is 3 + 2 = 5. Storage by columns changes the strides but not this walk.
    const size_t index = first + i * strides[axis];
    // The recursion goes one level deeper for each dimension, hence with_stack.
    items.push_back(is_last ? nd_element(array, index)
                            : with_stack([&] { return nest_axis(array, strides, axis + 1, index); }));
  }
  return items;
}

std::optional<Value> nd_to_nested(const Value& leaf) {
  if (!leaf.is_ndarray()) return std::nullopt;
  const NdArray& array = leaf.ndarray();
  // Without dimensions there is no axis 0 for nest_axis to read, so this case is settled first.
  return array.dims.empty() ? Array() : nest_axis(array, element_strides(array.dims, array.column_major), 0, 0);
}

EvalResult<Value> tolist(Value input) { return map_leaves(std::move(input), nd_to_nested); }

/// What a filter made of the items of `source`, as a typed array if one of the types at hand holds it all exactly.
Value nd_map_result(const NdArray& source, Array values) {
  if (source.complex || values.empty()) return values;
  // The first result decides which shape is tried: its dimensions if it is a typed array, none if
  // it is anything else.
  const NdArray* first = values.front().is_ndarray() ? &values.front().ndarray() : nullptr;
  // The source's type comes first, so a filter that keeps the values in its range keeps the type
  // as well. For results that are not typed arrays the second entry repeats the first.
  const ElementType candidates[] = {source.element_type, (first ? *first : source).element_type, ElementType::Double};
  for (const ElementType& type : candidates) {
    // find stops at the first equal entry, so a repeated type has another address and is skipped.
    // This needs `type` to be a reference into the array; a copy would match no address.
    if (std::ranges::find(candidates, type) != &type) continue;
    // `values` is not moved here, since a failed attempt leaves it to the next type or to the
    // plain result.
    if (auto typed = nd_from_items(type, first ? first->dims : Dims(), values)) return std::move(*typed);
  }
  return values;
}

EvalResult<Value> map_nd(const NativeCall& call, Value input) {
  Array values;
  if (!is_list(input)) return values;
  for (size_t i = 0; i < list_length(input); ++i) {
    // The filter may give no result or several for an item, so the output can differ in length
    // from the input.
    TRY(eval_and_append(call.argument(0), call.env, list_item(input, i), values));
  }
  return input.is_ndarray() ? nd_map_result(input.ndarray(), std::move(values)) : std::move(values);
}

}  // namespace

NativeTable typed_array_natives() {
  // `ndarray` stands here twice, and lookup tells the two apart by arity. `_map_nd` states its
  // arity, as its function takes the call itself instead of the argument values.
  static constexpr Native TABLE[] = {
      {"isnd", isnd},
      {"ndim", ndim},
      {"shape", shape},
      {"numel", numel},
      {"dtype", dtype},
      {"ndarray", ndarray_inferred},
      {"ndarray", ndarray_of_type},
      {"astype", astype},
      {"reshape", reshape},
      {"tolist", tolist},
      {"_map_nd", 1, map_nd},
  };
  return TABLE;
}

}  // namespace zop
