/*
 * Looks up the members of a JData annotation under their accepted spellings and turns them into
 * flags, numbers, dimensions and codec names. A lookup gives a pointer into the searched object,
 * so it lasts no longer than that object. The readers that take such a pointer accept null as an
 * absent member and answer with a default, so a lookup can be passed straight on. Only dimensions
 * and their product report errors.
 */
#include "vemk/jdata/member.h"

#include <fmt/core.h>

#include <algorithm>
#include <cmath>

#include "platform/decimal.h"
#include "vemk/jdata/array_data.h"
#include "vemk/value/access.h"

namespace zop {

const Value* jdata_member(const Value& object, std::string_view name) {
  if (!object.is_object()) return nullptr;
  const Value* escaped = nullptr;
  const Value* prefixed = nullptr;
  for (const Entry& entry : object.object()) {
    const std::string_view key = entry.key.view();
    if (key == name) return &entry.value;
    // The exact length keeps the prefix and the name from overlapping, and rules out longer keys
    // that merely end with the name.
    if (key.size() == name.size() + 5 && key.starts_with("x0x5F") && key.ends_with(name)) {
      if (!escaped) escaped = &entry.value;
    } else if (key.size() == name.size() + 1 && key.front() == 'x' && key.ends_with(name)) {
      if (!prefixed) prefixed = &entry.value;
    }
  }
  // The longer form wins even when the "x" form stands earlier in the object.
  return escaped ? escaped : prefixed;
}

bool has_array_annotation(const Value& object) {
  // Each name that marks an annotation ends with '_', in all its forms. Most objects have no such key, and this one
  // look spares them the four searches.
  if (!object.is_object()) return false;
  const auto may_mark = [](const Entry& entry) { return entry.key.view().ends_with('_'); };
  if (std::ranges::none_of(object.object(), may_mark)) return false;
  return (jdata_member(object, "_ArrayType_") || jdata_member(object, "_ArraySize_")) &&
         (jdata_member(object, "_ArrayData_") || jdata_member(object, "_ArrayZipData_"));
}

DataError jdata_error(std::string_view message) {
  return DataError(DataError::Kind::Malformed, fmt::format("jdata: {}", message));
}

std::unexpected<DataError> jdata_failure(std::string_view message) { return std::unexpected(jdata_error(message)); }

bool jdata_flag(const Value* member) {
  if (!member) return false;
  if (member->is_number() || member->is_bool()) return *value_as_bool(*member);
  if (member->is_ndarray()) {
    const NdArray& array = member->ndarray();
    return array.element_count() > 0 && ndarray_get_f64(array, 0) != 0;
  }
  if (member->is_array() && member->array().size() == 1) return jdata_flag(&member->array()[0]);
  if (member->is_bignum()) {
    // The result is a plain number, so the call below goes no deeper.
    const std::optional<Value> number = jdata_number(*member);
    return number && jdata_flag(&*number);
  }
  return false;
}

std::optional<Value> jdata_number(const Value& value) {
  if (value.is_number()) return value;
  if (!value.is_bignum()) return std::nullopt;
  const std::string_view text = value.text();
  if (!is_json_number(text)) return std::nullopt;
  // The order keeps integers exact: 18446744073709551615 fails as signed but fits unsigned, while
  // 18446744073709551616 fits neither and becomes a double.
  if (const std::optional<int64_t> integer = parse_integer<int64_t>(text)) return Value::from_i64(*integer);
  if (const std::optional<uint64_t> integer = parse_integer<uint64_t>(text)) return Value::from_u64(*integer);
  if (const std::optional<double> nearest = parse_double(text)) return Value::from_f64(*nearest);
  return std::nullopt;
}

Result<Dims> dimension_list(const Value* member, std::string_view name) {
  if (!member) return Dims{};
  std::vector<double> values;
  TRY(array_data_to_f64(*member, values));
  Dims dims;
  dims.reserve(values.size());
  for (const double value : values) {
    // The negated range test also refuses NaN, for which both comparisons are false. It bounds the
    // value before the cast below; 2.5 passes it and fails the truncation test.
    if (!(value >= 0 && value <= static_cast<double>(MAX_JDATA_DIMENSION)) || std::trunc(value) != value) {
      return jdata_failure(fmt::format("{} must hold nonnegative integers", name));
    }
    dims.push_back(static_cast<uint64_t>(value));
  }
  return dims;
}

Result<uint64_t> checked_element_count(std::span<const uint64_t> dims) {
  uint64_t count = 1;
  for (const uint64_t dim : dims) {
    // Dividing first keeps the product from overflowing: 2^53 times 8 is accepted as exactly 2^56,
    // times 16 is refused. A zero makes the count 0 from there on, but does not rescue a product
    // that was already too large before it.
    if (dim != 0 && count > MAX_JDATA_ELEMENTS / dim) return jdata_failure("array dimensions are too large");
    count *= dim;
  }
  return count;
}

std::string codec_list_text(const Value* member) {
  if (!member) return {};
  if (member->is_string()) return std::string(member->text());
  if (!member->is_array()) return {};
  std::string joined;
  for (const Value& item : member->array()) {
    // One bad item empties the whole list, so a chain is never run with a stage left out.
    if (!item.is_string() || item.text().empty()) return {};
    if (!joined.empty()) joined += ',';
    joined += item.text();
  }
  return joined;
}

std::string_view member_text(const Value* member) {
  return member && member->is_string() ? member->text() : std::string_view{};
}

}  // namespace zop
