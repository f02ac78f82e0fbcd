/*
 * Turns a value of unknown kind into a plain C++ value, or into an error that says which kind was
 * wanted and which was found. Each reader checks the kind first and only then calls the accessor
 * for it; a wrong kind ends in kind_mismatch.
 */
#include "vemk/value/access.h"

#include <fmt/core.h>

#include "platform/arithmetic.h"
#include "vemk/value/ndarray.h"

namespace zop {

std::string_view value_type_name(const Value& value) {
  static constexpr std::string_view NAMES[] = {"null",   "boolean", "number",    "string", "array",
                                               "object", "ndarray", "extension", "bignum"};
  // The names stand in the order of ValueKind, so a new kind needs its name at the matching place.
  return NAMES[static_cast<size_t>(value.kind())];
}

std::unexpected<DataError> kind_mismatch(const Value& value, std::string_view article) {
  return type_error(fmt::format("the value is not {} (it is {})", article, value_type_name(value)));
}

Result<bool> value_as_bool(const Value& value) {
  if (value.is_bool()) return value.boolean();
  if (value.is_number()) return value.to_double() != 0;
  return kind_mismatch(value, "a boolean");
}

Result<double> value_as_f64(const Value& value) {
  if (value.is_number()) return value.to_double();
  if (value.is_bool()) return value.boolean() ? 1.0 : 0.0;
  return kind_mismatch(value, "a number");
}

Result<uint64_t> value_as_u64(const Value& value) {
  if (!value.is_number()) return kind_mismatch(value, "a number");
  // Taken before the signed path, since an unsigned number may lie beyond the range of int64_t.
  if (value.number_kind() == NumberKind::Unsigned) return value.u64();
  const int64_t integer = value.is_f64() ? saturating_cast<int64_t>(value.f64()) : value.i64();
  // Truncation has already happened, so -0.5 has become 0 and passes, while -1.5 has become -1 and
  // is refused.
  if (integer < 0) return out_of_range(fmt::format("the number {} does not fit", integer));
  return static_cast<uint64_t>(integer);
}

Result<std::string_view> value_as_str(const Value& value) {
  if (!value.is_string() || !value.string().is_utf8()) return kind_mismatch(value, "a string");
  return value.text();
}

Result<std::span<const Value>> value_as_array(const Value& value) {
  if (!value.is_array()) return kind_mismatch(value, "an array");
  return value.array();
}

Result<const NdArray*> value_as_ndarray(const Value& value) {
  if (!value.is_ndarray()) return kind_mismatch(value, "an N-D array");
  return &value.ndarray();
}

}  // namespace zop
