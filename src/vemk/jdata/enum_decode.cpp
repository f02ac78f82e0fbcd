// An enumerated array: `_EnumKey_` lists the labels, `_EnumValue_` holds one code for each item, k for the k-th
// label and 0 for null. Codes in a matrix or a higher array give items nested along its shape.
#include <cmath>

#include "platform/arithmetic.h"
#include "platform/stack.h"
#include "platform/utf8.h"
#include "vemk/jdata/decoders.h"
#include "vemk/jdata/member.h"
#include "vemk/value/access.h"
#include "vemk/value/numbers.h"

namespace zop {
namespace {

/// Levels of nesting that are built without a look at the stack.
constexpr size_t UNGUARDED_LEVELS = 31;

// An array gives its items as labels, and a value that is neither an array nor an ndarray becomes
// the only label.
std::vector<Value> labels_of(const Value& keys) {
  if (keys.is_array()) return std::vector<Value>(keys.array().begin(), keys.array().end());
  if (!keys.is_ndarray()) return {keys};
  const NdArray& array = keys.ndarray();
  std::vector<Value> labels;
  const size_t count = array.element_count();
  labels.reserve(count);
  for (size_t i = 0; i < count; ++i) {
    // Each character element is a label of its own, so the stored text "AB" gives the two labels
    // "A" and "B".
    if (array.element_type == ElementType::Char || array.element_type == ElementType::Byte) {
      std::string text;
      append_utf8(text, static_cast<char32_t>(array.bytes()[i * array.element_size()]));
      labels.emplace_back(String(text));
    } else if (is_integer_type(array.element_type)) {
      // Loaded as stored, so that 64-bit labels stay exact.
      labels.push_back(ndarray_element_number(array, i));
    } else {
      labels.push_back(Value::from_f64(ndarray_get_f64(array, i), array.element_type));
    }
  }
  return labels;
}

/// The arrays that nesting codes of these dimensions builds before it meets an empty axis. They hold no codes, but
/// cost memory all the same.
uint64_t empty_rows(std::span<const uint64_t> dims) {
  uint64_t rows = 1;
  for (const uint64_t dim : dims) {
    // Dimensions {3, 4, 0, 5} give 12: nesting would build 12 empty arrays and never reach the
    // last axis. The product saturates, so an overflow can't slip under the limit it is compared
    // with.
    if (dim == 0) break;
    rows = saturating_mul(rows, dim);
  }
  return rows;
}

constexpr std::string_view NOT_A_CODE = "_EnumValue_ holds a value that is not a code";

// The codes in row-major order, with the shape they are to be nested along.
struct Codes {
  std::vector<uint64_t> values;
  Dims shape;
};

// An error means that the codes are malformed; no value means that the member is in none of the
// forms read here, and the caller then declines the object.
Result<std::optional<Codes>> codes_of(const Value& codes) {
  Codes result;
  if (codes.is_ndarray()) {
    const NdArray& stored = codes.ndarray();
    // `nest_by_dims` takes items strictly in sequence with the last axis fastest, so transposed
    // storage has to be reordered first.
    const NdArray rows = is_transposed(stored) ? ndarray_to_order(stored, false) : clone_ndarray(stored);
    const size_t count = rows.element_count();
    // With no elements the loop below checks nothing, yet dimensions such as {1000000000, 0} would
    // still build a billion empty arrays.
    if (count == 0 && empty_rows(rows.dims) > MAX_EMPTY_ROWS) return jdata_failure("array dimensions are too large");
    result.values.reserve(count);
    for (size_t i = 0; i < count; ++i) {
      const double code = ndarray_get_f64(rows, i);
      // Written as a negated comparison so that NaN fails too. Infinity passes both tests,
      // saturates, and is then refused by the range check in `decode_enum`.
      if (!(code >= 0) || std::floor(code) != code) return jdata_failure(NOT_A_CODE);
      result.values.push_back(saturating_cast<uint64_t>(code));
    }
    result.shape = rows.dims;
    return result;
  }
  if (codes.is_array()) {
    for (const Value& item : codes.array()) {
      const std::optional<Value> number = jdata_number(item);
      if (!number) return jdata_failure(NOT_A_CODE);
      // Integers are taken without passing through a double, which would round codes above 2^53.
      if (number->number_kind() == NumberKind::Unsigned) {
        result.values.push_back(number->u64());
        continue;
      }
      const double code = number->to_double();
      if (!(code >= 0)) return jdata_failure(NOT_A_CODE);
      result.values.push_back(number->number_kind() == NumberKind::Signed ? static_cast<uint64_t>(number->i64())
                                                                          : saturating_cast<uint64_t>(code));
    }
    result.shape = {codes.array().size()};
    return result;
  }
  // A bare number is read as a list with one code.
  if (const std::optional<Value> number = jdata_number(codes)) {
    const double code = number->to_double();
    result.values.push_back(number->number_kind() == NumberKind::Unsigned ? number->u64()
                            : code > 0                                    ? saturating_cast<uint64_t>(code)
                                                                          : 0);
    result.shape = {1};
    return result;
  }
  return std::nullopt;
}

// Builds the array for one axis and recurses for the next. `cursor` is shared by all the calls:
// for shape {2, 3} the first inner array takes items 0 to 2 and the second 3 to 5. The items are
// moved out, and there must be as many as the product of the extents.
Value nest_by_dims(std::span<Value> items, std::span<const uint64_t> shape, size_t level, size_t& cursor) {
  std::vector<Value> built;
  built.reserve(shape[level]);
  for (uint64_t i = 0; i < shape[level]; ++i) {
    if (level + 1 == shape.size()) {
      built.push_back(std::move(items[cursor++]));
    } else if (level < UNGUARDED_LEVELS) {
      built.push_back(nest_by_dims(items, shape, level + 1, cursor));
    } else {
      built.push_back(with_stack([&] { return nest_by_dims(items, shape, level + 1, cursor); }));
    }
  }
  return array_from_vec(std::move(built));
}

}  // namespace

Decoded decode_enum(DecodeWalk& walk, const Value& object, std::optional<Value>& members, bool& members_changed) {
  if (!jdata_member(object, "_EnumKey_") || !jdata_member(object, "_EnumValue_")) return std::nullopt;
  // The members are decoded first because the codes may themselves be a compressed annotation, as
  // `encode_enum` writes for long arrays. They stay in `members` even if the object is declined
  // afterwards.
  members = TRY(jdata_decode_members(walk, object, members_changed));
  // Both pointers lead into `members`, which must not be reassigned while they are in use.
  const Value* keys = jdata_member(*members, "_EnumKey_");
  const Value* values = jdata_member(*members, "_EnumValue_");
  const std::optional<Codes> codes = TRY(codes_of(*values));
  if (!codes) return std::nullopt;
  const std::vector<Value> labels = labels_of(*keys);
  std::vector<Value> items;
  items.reserve(codes->values.size());
  for (const uint64_t code : codes->values) {
    // A code equal to the number of labels is valid, since counting starts at 1: with two labels,
    // 2 picks `labels[1]` and 3 is an error.
    if (code > labels.size()) return jdata_failure("an _EnumValue_ code beyond _EnumKey_");
    items.push_back(code == 0 ? Value() : labels[code - 1]);
  }
  // Shapes with fewer than two long axes, as `long_axis_count` tells them, give one flat list.
  if (codes->shape.size() > 1 && long_axis_count(codes->shape) >= 2) {
    size_t cursor = 0;
    return nest_by_dims(items, codes->shape, 0, cursor);
  }
  return array_from_vec(std::move(items));
}

}  // namespace zop
