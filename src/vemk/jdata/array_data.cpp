/*
 * Flattens array data of several shapes into one vector and converts the result to the element
 * type that is asked for. `fill_from_array_data` chooses the route: a real typed array is
 * converted in bulk, 64-bit integer targets are gathered by `collect_integers`, and other targets
 * pass through doubles. Both collectors walk nested lists depth first and append to the vector of
 * the caller, so after a failure it may still hold the elements that came before. How the lists
 * are nested is not compared with any dimensions; only the total count is checked.
 */
#include "vemk/jdata/array_data.h"

#include <cmath>
#include <limits>

#include "platform/stack.h"
#include "vemk/jdata/member.h"
#include "vemk/value/access.h"
#include "vemk/value/ndops.h"
#include "vemk/value/numbers.h"

namespace zop {
namespace {

constexpr std::string_view WRONG_COUNT = "array data have the wrong number of elements";

/// The array itself when its storage is already in row-major order, else a row-major copy kept in `copy`.
const NdArray& in_row_major(const NdArray& array, std::optional<NdArray>& copy) {
  // The result may refer to `array` or to `copy`, so both must outlive it.
  if (!is_transposed(array)) return array;
  return copy.emplace(ndarray_to_order(array, false));
}

/// Every stored scalar, both parts of a complex element included.
size_t scalar_count(const NdArray& array) { return array.bytes().size() / element_width(array.element_type); }

// Grows `out` first and converts straight into the new tail, which leaves earlier elements as they
// were.
void append_converted(const NdArray& array, std::vector<double>& out) {
  const size_t count = scalar_count(array);
  const size_t start = out.size();
  out.resize(start + count);
  const MutableBytes target(reinterpret_cast<uint8_t*>(out.data() + start), count * sizeof(double));
  convert_elements(array.bytes(), array.element_type, target, ElementType::Double, count);
}

// Appends one number as the bit pattern of a 64-bit integer, so -1 for a signed target is stored
// with all bits set. Values that the target can't hold are clamped: -5 becomes 0 for an unsigned
// target, and 2^63 becomes 2^63 - 1 for a signed one.
Result<void> append_number(const Value& number, bool is_signed, std::vector<uint64_t>& out) {
  const ElementType type = number.element_type();
  if (number.number_kind() != NumberKind::Double && is_signed_integer_type(type)) {
    const int64_t value = number.i64();
    out.push_back(is_signed || value >= 0 ? static_cast<uint64_t>(value) : 0);
    return {};
  }
  if (number.number_kind() != NumberKind::Double && is_integer_type(type)) {
    const uint64_t value = TRY(value_as_u64(number));
    out.push_back(is_signed ? std::min<uint64_t>(value, std::numeric_limits<int64_t>::max()) : value);
    return {};
  }
  // Reached with an integer element type only when the number itself is held as a double, hence
  // the detour through `to_double` and a saturating cast.
  if (is_signed_integer_type(type)) {
    const int64_t value = saturating_cast<int64_t>(number.to_double());
    out.push_back(is_signed || value >= 0 ? static_cast<uint64_t>(value) : 0);
    return {};
  }
  if (is_integer_type(type)) {
    const uint64_t value = TRY(value_as_u64(number));
    out.push_back(is_signed ? std::min<uint64_t>(value, std::numeric_limits<int64_t>::max()) : value);
    return {};
  }
  // What is left has no integer element type. The bulk converter handles it as an array of one,
  // and both sides are 8 bytes wide.
  const double value = number.to_double();
  const ElementType target = is_signed ? ElementType::Int64 : ElementType::Uint64;
  uint64_t converted = 0;
  convert_elements(Bytes(reinterpret_cast<const uint8_t*>(&value), sizeof value), ElementType::Double,
                   MutableBytes(reinterpret_cast<uint8_t*>(&converted), sizeof converted), target, 1);
  out.push_back(converted);
  return {};
}

}  // namespace

// The match is exact, case included; other text gives nothing, which `array_data_to_f64` turns
// into an error.
std::optional<double> special_string_value(std::string_view text) {
  if (text == "_NaN_") return std::bit_cast<double>(uint64_t{0x7ff8000000000000});
  if (text == "_Inf_" || text == "+_Inf_") return std::numeric_limits<double>::infinity();
  if (text == "-_Inf_") return -std::numeric_limits<double>::infinity();
  return std::nullopt;
}

Result<void> array_data_to_f64(const Value& value, std::vector<double>& out) {
  switch (value.kind()) {
    case ValueKind::Number:
    case ValueKind::Boolean: out.push_back(*value_as_f64(value)); return {};
    // A null adds no element: [1, null, 2] yields two doubles, so a caller that expects three
    // reports a wrong count.
    case ValueKind::Null: return {};
    case ValueKind::NdArray: {
      std::optional<NdArray> copy;
      append_converted(in_row_major(value.ndarray(), copy), out);
      return {};
    }
    case ValueKind::Array:
      for (const Value& item : value.array()) {
        // Only a nested list can recurse further, so only that call goes through `with_stack`.
        if (item.is_array()) {
          TRY(with_stack([&] { return array_data_to_f64(item, out); }));
        } else {
          TRY(array_data_to_f64(item, out));
        }
      }
      return {};
    case ValueKind::String: {
      if (!value.string().is_utf8()) return jdata_failure("array data must be numbers");
      const std::optional<double> special = special_string_value(value.text());
      if (!special) return jdata_failure("a non-numeric string in array data");
      out.push_back(*special);
      return {};
    }
    case ValueKind::Bignum:
      // A big number that `jdata_number` can't turn into a plain one falls through to the error
      // below.
      if (const std::optional<Value> number = jdata_number(value)) {
        out.push_back(number->to_double());
        return {};
      }
      [[fallthrough]];
    default: return jdata_failure("array data must be numbers");
  }
}

// Works like `array_data_to_f64` but keeps integers out of doubles, which hold them exactly only
// up to 2^53.
Result<void> collect_integers(const Value& value, bool is_signed, std::vector<uint64_t>& out) {
  switch (value.kind()) {
    case ValueKind::Array:
      for (const Value& item : value.array()) {
        if (item.is_array()) {
          TRY(with_stack([&] { return collect_integers(item, is_signed, out); }));
        } else {
          TRY(collect_integers(item, is_signed, out));
        }
      }
      return {};
    case ValueKind::NdArray: {
      std::optional<NdArray> copy;
      const NdArray& rows = in_row_major(value.ndarray(), copy);
      const NdArray cast = TRY(ndarray_cast(rows, is_signed ? ElementType::Int64 : ElementType::Uint64));
      const Bytes bytes = cast.bytes();
      for (size_t at = 0; at + 8 <= bytes.size(); at += 8) out.push_back(load_le<uint64_t>(&bytes[at]));
      return {};
    }
    case ValueKind::Number: return append_number(value, is_signed, out);
    case ValueKind::Bignum:
      if (const std::optional<Value> number = jdata_number(value)) return append_number(*number, is_signed, out);
      return jdata_failure("array data must be numbers");
    // Booleans, nulls and special strings have no large integers to lose, so the double route
    // serves them; kinds that it rejects fail here too.
    default: {
      std::vector<double> doubles;
      TRY(array_data_to_f64(value, doubles));
      for (const double item : doubles) TRY(append_number(Value::from_f64(item), is_signed, out));
      return {};
    }
  }
}

// `destination` must have room for `count` elements of `type`. The count is compared before
// anything is written, so a mismatch leaves it untouched.
Result<void> fill_from_array_data(const Value& value, ElementType type, uint64_t count, MutableBytes destination) {
  const size_t width = element_width(type);
  // A complex array takes the routes below instead, where `array_data_to_f64` counts both parts of
  // each element.
  if (value.is_ndarray() && !value.ndarray().complex) {
    const NdArray& array = value.ndarray();
    if (array.element_count() != count) return jdata_failure(WRONG_COUNT);
    std::optional<NdArray> copy;
    const NdArray& rows = in_row_major(array, copy);
    convert_elements(rows.bytes(), rows.element_type, destination.first(count * width), type, count);
    return {};
  }
  // Through doubles, 9007199254740993 (2^53 + 1) would arrive as 9007199254740992.
  if (type == ElementType::Int64 || type == ElementType::Uint64) {
    std::vector<uint64_t> integers;
    TRY(collect_integers(value, type == ElementType::Int64, integers));
    if (integers.size() != count) return jdata_failure(WRONG_COUNT);
    for (size_t i = 0; i < integers.size(); ++i) store_le(&destination[i * 8], integers[i]);
    return {};
  }
  std::vector<double> doubles;
  TRY(array_data_to_f64(value, doubles));
  if (doubles.size() != count) return jdata_failure(WRONG_COUNT);
  const Bytes source(reinterpret_cast<const uint8_t*>(doubles.data()), doubles.size() * sizeof(double));
  convert_elements(source, ElementType::Double, destination.first(count * width), type, count);
  return {};
}

}  // namespace zop
