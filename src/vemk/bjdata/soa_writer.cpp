// soa_schema.h describes the format. The first record proposes the fields, one pass over all records gathers the
// values of each, and those values then decide how the field is stored.
#include "vemk/bjdata/soa_writer.h"

#include <algorithm>
#include <functional>

#include "platform/hash.h"
#include "platform/stack.h"

namespace zop::bjdata {
namespace {

using enum ElementType;

constexpr size_t MAX_DICTIONARY_SIZE = 65535;
constexpr size_t MAX_FIXED_STRING = 255;
/// Each level of a nest at least doubles it, so none that is rectangular and fits in memory has more.
constexpr size_t MAX_NEST_RANK = 64;
constexpr ElementType COMMON_INTEGERS[] = {Uint8, Int8, Int16, Uint16, Int32, Uint32, Int64, Uint64};

enum class Form { Record, Scalar, FixedArray, FixedString, DictionaryString, OffsetString };

struct FieldPlan {
  String name;
  Form form = Form::Record;
  /// The type of the elements, or of the index of a string.
  ElementType type = Double;
  /// The members of a record, the elements of an array, or the bytes of a fixed string.
  size_t length = 1;
  /// A leaf's value in each record.
  std::vector<const Value*> values = {};
  /// The distinct strings in the order of their appearance, and which of them each record has.
  std::vector<std::string_view> dictionary = {};
  std::vector<uint16_t> choices = {};

  size_t byte_size() const {
    if (form == Form::Record) return 0;
    return form == Form::FixedString ? length : length * element_width(type);
  }
};

/// The fields in depth-first order. The first is the record itself.
using Plan = std::vector<FieldPlan>;

/// The lengths along the first items down to the first record, which is null if they do not lead to one.
struct Nest {
  Dims dims;
  const Value* first_record = nullptr;
};

Nest find_nest(const Array& array) {
  Nest nest;
  for (const Array* level = &array; level->size() >= 2 && nest.dims.size() < MAX_NEST_RANK;) {
    const Value& first = level->front();
    if (!first.is_array() && !first.is_object()) break;
    nest.dims.push_back(level->size());
    if (first.is_object()) return {std::move(nest.dims), &first};
    level = &first.array();
  }
  return nest;
}

bool propose_fields(Plan& plan, const String& name, const Value& value) {
  if (!value.is_object()) {
    plan.push_back({.name = name, .form = Form::Scalar});
    return value.is_bool() || value.is_number() || value.is_string() || value.is_ndarray();
  }
  plan.push_back({.name = name, .length = value.object().size()});
  const auto propose = [&](const Entry& member) { return propose_fields(plan, member.key, member.value); };
  return !value.object().empty() && with_stack([&] { return std::ranges::all_of(value.object(), propose); });
}

/// Hands the leaves of `value` to the fields from `next` on, and moves `next` past those.
bool gather_field(FieldPlan*& next, const Value& value) {
  FieldPlan& field = *next++;
  if (field.form != Form::Record) {
    field.values.push_back(&value);
    return !value.is_null();
  }
  if (!value.is_object() || value.object().size() != field.length) return false;
  const auto gather = [&](const Entry& member) { return member.key == next->name && gather_field(next, member.value); };
  return with_stack([&] { return std::ranges::all_of(value.object(), gather); });
}

bool gather_records(Plan& plan, const Array& array, std::span<const uint64_t> dims) {
  return array.size() == dims[0] && std::ranges::all_of(array, [&](const Value& item) {
           if (dims.size() > 1) return item.is_array() && gather_records(plan, item.array(), dims.subspan(1));
           FieldPlan* next = plan.data();
           return gather_field(next, item);
         });
}

bool all_values(const FieldPlan& field, const auto& test) {
  return std::ranges::all_of(field.values, [&](const Value* value) { return test(*value); });
}

/// Whether `value` is a real vector of the field's type and length.
bool is_vector_of(const FieldPlan& field, const Value& value) {
  if (!value.is_ndarray()) return false;
  const NdArray& array = value.ndarray();
  return array.element_type == field.type && !array.complex && array.element_count() == field.length &&
         long_axis_count(array.dims) <= 1;
}

bool is_scalar_of(const FieldPlan& field, const Value& value) {
  if (!value.is_number()) return is_vector_of(field, value);
  if (value.element_type() == field.type) return field.type != Logical;
  if (!is_integer_type(field.type) || !is_integer_type(value.element_type())) return false;
  const Int128 integer = number_as_integer(value);
  return IntegerRange{integer, integer}.fits(field.type);
}

/// The type that the field's numbers all have, or else the smallest integer type that holds them.
std::optional<ElementType> common_number_type(const FieldPlan& field) {
  const ElementType first = field.values.front()->element_type();
  if (!is_integer_type(first)) return first;
  IntegerRange range;
  bool mixed = false;
  for (const Value* value : field.values) {
    if (!value->is_number()) continue;
    mixed |= value->element_type() != first;
    range.include(number_as_integer(*value));
  }
  return mixed ? range.first_fit(COMMON_INTEGERS) : first;
}

bool try_dictionary(FieldPlan& field, double ratio) {
  const auto records = static_cast<double>(field.values.size());
  HashMap<std::string_view, uint16_t> numbers;
  for (const Value* value : field.values) {
    const auto [entry, added] = numbers.try_emplace(value->text(), static_cast<uint16_t>(numbers.size()));
    if (added) {
      if (numbers.size() > MAX_DICTIONARY_SIZE || !(ratio >= static_cast<double>(numbers.size()) / records))
        return false;
      field.dictionary.push_back(value->text());
    }
    field.choices.push_back(entry->second);
  }
  field.form = Form::DictionaryString;
  field.type = unsigned_type_for(numbers.size());
  return true;
}

void plan_strings(FieldPlan& field, double ratio) {
  if (try_dictionary(field, ratio)) return;
  size_t longest = 1;
  size_t total = 0;
  for (const Value* value : field.values) {
    longest = std::max(longest, value->text().size());
    total += value->text().size();
  }
  // A zero byte would be taken for the padding.
  const auto is_paddable = [](const Value& value) { return !value.text().contains('\0'); };
  if (ratio != 0 && longest <= MAX_FIXED_STRING && all_values(field, is_paddable)) {
    field.form = Form::FixedString;
    field.length = longest;
  } else {
    field.form = Form::OffsetString;
    field.type = unsigned_type_for(std::max(total, field.values.size()));
  }
}

/// Settles how a field that is not of strings is stored, if it can be.
bool plan_elements(FieldPlan& field) {
  const Value& first = *field.values.front();
  if (first.is_bool()) {
    field.type = Logical;
    return all_values(field, std::mem_fn(&Value::is_bool));
  }
  const std::optional<ElementType> type = first.is_number() ? common_number_type(field) : first.ndarray().element_type;
  if (!type || type == Char) return false;
  field.type = *type;
  if (first.is_ndarray()) field.length = first.ndarray().element_count();
  if (field.length == 1) return all_values(field, [&](const Value& value) { return is_scalar_of(field, value); });
  field.form = Form::FixedArray;
  return field.length > 0 && all_values(field, [&](const Value& value) { return is_vector_of(field, value); });
}

bool plan_fields(Plan& plan, double dictionary_ratio) {
  std::vector<FieldPlan*> string_fields;
  for (FieldPlan& field : plan) {
    if (field.form == Form::Record) continue;
    const bool of_strings = field.values.front()->is_string();
    if (of_strings ? !all_values(field, std::mem_fn(&Value::is_string)) : !plan_elements(field)) return false;
    if (of_strings) string_fields.push_back(&field);
  }
  for (FieldPlan* field : string_fields) plan_strings(*field, dictionary_ratio);
  return true;
}

/// Writes the type of the field at `next`, and moves `next` past it and its members.
void write_field_type(Output& out, const FieldPlan*& next) {
  const FieldPlan& field = *next++;
  switch (field.form) {
    case Form::Scalar: return out.push_back(marker_of(field.type));
    case Form::FixedArray:
      out.push_back('[');
      out.append(field.length, marker_of(field.type));
      return out.push_back(']');
    case Form::FixedString: out.push_back('S'); return out.write_count(field.length);
    case Form::DictionaryString:
      out.append("[$S#");
      out.write_count(field.dictionary.size());
      for (const std::string_view entry : field.dictionary) out.write_text(entry);
      return;
    case Form::OffsetString: return out.append(std::array<uint8_t, 4>{'[', '$', marker_of(field.type), ']'});
    case Form::Record:
      out.push_back('{');
      for (size_t i = 0; i < field.length; ++i) {
        out.write_text(next->name);
        with_stack([&] { write_field_type(out, next); });
      }
      return out.push_back('}');
  }
}

void write_shape(Output& out, const Dims& dims) {
  out.push_back('#');
  if (dims.size() > 1) out.push_back('[');
  for (const uint64_t extent : dims) out.write_count(extent);
  if (dims.size() > 1) out.push_back(']');
}

void store_elements(const NdArray& array, uint8_t* to, size_t step) {
  const size_t width = array.element_size();
  const Bytes bytes = array.bytes();
  for (size_t i = 0; i < bytes.size(); i += width, to += step) {
    std::memcpy(to, &bytes[i], width);
    if (array.element_type == Logical) *to = logical_marker(*to != 0);
  }
}

/// Stores the field's value in one record; the elements of an array go `element_step` bytes apart.
void store_value(const FieldPlan& field, size_t record, uint8_t* to, size_t element_step) {
  const Value& value = *field.values[record];
  if (value.is_ndarray()) {
    store_elements(value.ndarray(), to, element_step);
  } else if (value.is_bool()) {
    *to = logical_marker(value.boolean());
  } else if (value.is_number()) {
    store_number(to, value, field.type);
  } else if (field.form == Form::FixedString) {
    std::fill(std::ranges::copy(as_bytes(value.text()), to).out, to + field.length, 0);
  } else {
    store_number(to, Value::from_u64(field.form == Form::OffsetString ? record : field.choices[record]), field.type);
  }
}

void write_records(Output& out, const Plan& plan, size_t count, bool by_rows) {
  size_t record_size = 0;
  for (const FieldPlan& field : plan) record_size += field.byte_size();
  uint8_t* first = out.extend(record_size * count);
  for (const FieldPlan& field : plan) {
    if (field.form == Form::Record) continue;
    // Each element of an array is a column of its own.
    const size_t width = field.form == Form::FixedString ? field.length : element_width(field.type);
    for (size_t record = 0; record < count; ++record) {
      store_value(field, record, first + record * (by_rows ? record_size : width), by_rows ? width : width * count);
    }
    first += field.byte_size() * (by_rows ? 1 : count);
  }
}

void write_offset_table(Output& out, const FieldPlan& field) {
  uint64_t offset = 0;
  out.write_payload(Value::from_u64(offset), field.type);
  for (const Value* value : field.values)
    out.write_payload(Value::from_u64(offset += value->text().size()), field.type);
  for (const Value* value : field.values) out.append(value->text());
}

}  // namespace

bool try_write_soa(Output& out, const Array& array) {
  const BjdataWriteOptions& options = out.options();
  if (options.ubjson || options.soa_mode == SoaMode::Off) return false;
  const Nest nest = find_nest(array);
  Plan plan;
  if (!nest.first_record || !propose_fields(plan, String(), *nest.first_record)) return false;
  if (!gather_records(plan, array, nest.dims) || !plan_fields(plan, options.soa_dictionary_ratio)) return false;

  const bool by_rows = options.soa_mode == SoaMode::Rows;
  out.append(by_rows ? "[$" : "{$");
  const FieldPlan* next = plan.data();
  write_field_type(out, next);
  write_shape(out, nest.dims);
  write_records(out, plan, plan.back().values.size(), by_rows);
  for (const FieldPlan& field : plan) {
    if (field.form == Form::OffsetString) write_offset_table(out, field);
  }
  return true;
}

}  // namespace zop::bjdata
