/*
 * Reads a structure of arrays: a schema, a shape, the fixed-size payload of all records, and then
 * the string tables of the fields that have one. The leaf fields are first pointed at their bytes
 * by lay_out, and everything after relies on that, finding an element from its record number and
 * the leaf's first byte and stride. The result is made either record by record, through read_nest
 * and read_field, or as an object of columns, through read_column.
 */
#include "vemk/bjdata/soa_reader.h"

#include <algorithm>

#include "platform/stack.h"
#include "vemk/bjdata/soa_schema.h"

namespace zop::bjdata {
namespace {

constexpr std::string_view INFO_KEY = "\x01SoA";

/// Indices and offsets are unsigned, whatever marker gave them their width.
uint64_t load_index(const uint8_t* from, size_t width) {
  // The zeroed upper bytes stand for those not copied: the bytes 2C 01 with a width of 2 give 300,
  // and FF with a width of 1 gives 255, not -1.
  uint64_t index = 0;
  std::memcpy(&index, from, width);
  return index;
}

// With fields of 4 and 2 bytes and 10 records, rows put the leaves at 0 and 4 with a stride of 6,
// and columns put them at 0 and 40 with strides of 4 and 2. Without records the leaves are not
// set, so nothing may read through them.
void lay_out(SoaSchema& schema, const uint8_t* payload, uint64_t count, SoaOrder order) {
  for (SoaField& field : schema) {
    if (!field.is_leaf() || count == 0) continue;
    field.first = payload;
    field.stride = order == SoaOrder::Rows ? schema.front().byte_size : field.byte_size;
    payload += order == SoaOrder::Rows ? field.byte_size : field.byte_size * count;
  }
}

/// Makes each string once, however many records choose it.
Result<void> read_offset_table(Input& in, SoaField& field, uint64_t count) {
  const size_t width = field.byte_size;
  // There is one offset more than there are strings, since the last one ends the last string: 0,
  // 3, 3, 7 give the lengths 3, 0 and 4.
  const Bytes offsets = TRY(in.read_items(count + 1, width));
  const auto offset = [&](uint64_t i) { return load_index(&offsets[i * width], width); };
  // Offsets that do not decrease keep the lengths below from wrapping and the strings within the
  // bytes that the last offset asks for.
  for (uint64_t i = 0; i < count; ++i) {
    if (offset(i + 1) < offset(i)) return in.fail("a decreasing string offset");
  }
  const std::string_view strings = as_text(TRY(in.read_items(offset(count))));
  field.choices.reserve(count);
  for (uint64_t i = 0; i < count; ++i) {
    field.choices.emplace_back(String(strings.substr(offset(i), offset(i + 1) - offset(i))));
  }
  return {};
}

/// The fields that take no bytes, in all records; without records, the empty arrays that stand for them.
uint64_t empty_value_count(const SoaSchema& schema, const Dims& dims, uint64_t count) {
  if (count > 0)
    return saturating_mul(count, static_cast<uint64_t>(std::ranges::count(schema, 0, &SoaField::byte_size)));
  // Without records, each leading part of the dims still makes its arrays: 3, 4, 0 give 3 + 12 + 0
  // = 15.
  uint64_t arrays = 0;
  uint64_t rows = 1;
  for (const uint64_t extent : dims) arrays = saturating_add(arrays, rows *= extent);
  return arrays;
}

void copy_element(const SoaField& leaf, uint64_t record, uint8_t* to) {
  // In the payload a logical element is the marker T or F; in an array it is 1 or 0.
  if (leaf.element_type == ElementType::Logical) {
    *to = *leaf.in_record(record) == 'T';
  } else {
    std::memcpy(to, leaf.in_record(record), leaf.byte_size);
  }
}

/// Calls `visit` with each leaf of `field`, which may be one itself, and with its number among them.
void for_each_leaf(const SoaField& field, const auto& visit) {
  size_t number = 0;
  // A field and its descendants lie in one run of the schema, so the argument must be the field in
  // the schema itself and not a copy.
  for (const SoaField& part : std::span(&field, field.next_sibling())) {
    if (part.is_leaf()) visit(part, number++);
  }
}

Result<Value> object_of_children(const SoaField& field, const auto& value_of, ObjectMap members = {}) {
  return with_stack([&]() -> Result<Value> {
    members.reserve_extra(field.child_count);
    for (const SoaField* child = field.first_child(); child != field.next_sibling(); child = child->next_sibling()) {
      object_push_entry(members, child->name, TRY(value_of(*child)));
    }
    return std::move(members);
  });
}

Result<Value> read_field(const SoaField& field, uint64_t record);

Result<Value> read_block(const SoaField& field, uint64_t record) {
  // The block_dims run from the innermost axis outwards, so they are reversed for the row-major
  // array, in which leaf i is element i.
  NdArray block = TRY(ndarray_zeroed(field.element_type, Dims(field.block_dims.rbegin(), field.block_dims.rend())));
  uint8_t* elements = block.storage.mutable_bytes().data();
  for_each_leaf(field,
                [&](const SoaField& leaf, size_t i) { copy_element(leaf, record, elements + i * leaf.byte_size); });
  return value_from_ndarray(std::move(block));
}

Result<Value> read_array(const SoaField& field, uint64_t record) {
  Array items;
  items.reserve_extra(field.child_count);
  for (const SoaField* child = field.first_child(); child != field.next_sibling(); child = child->next_sibling()) {
    items.push_back(TRY(read_field(*child, record)));
  }
  return items;
}

std::string_view padded_text(const SoaField& field, uint64_t record) {
  const std::string_view text = as_text({field.in_record(record), field.byte_size});
  // Without a zero byte, find returns npos and the text fills the whole field.
  return text.substr(0, text.find('\0'));
}

Result<Value> read_choice(const SoaField& field, uint64_t record) {
  const uint64_t index = load_index(field.in_record(record), field.byte_size);
  if (index < field.choices.size()) return field.choices[index];
  return malformed(field.kind == SoaKind::Dictionary ? "bjdata: a dictionary index out of range"
                                                     : "bjdata: a string index out of range");
}

Result<Value> read_field(const SoaField& field, uint64_t record) {
  switch (field.kind) {
    case SoaKind::Null: return Value();
    case SoaKind::String: return String(padded_text(field, record));
    case SoaKind::Bignum: return bignum_from_str(padded_text(field, record));
    case SoaKind::Dictionary:
    case SoaKind::OffsetTable: return read_choice(field, record);
    case SoaKind::Array:
      if (!field.block_dims.empty()) return read_block(field, record);
      return with_stack([&] { return read_array(field, record); });
    case SoaKind::Record:
      return object_of_children(field, [&](const SoaField& child) { return read_field(child, record); });
    case SoaKind::Element: break;
  }
  if (field.element_type == ElementType::Logical) return Value::from_bool(*field.in_record(record) == 'T');
  return decode_scalar(field.in_record(record), field.element_type);
}

/// The records from `first` on, in one level of arrays for each of `dims`.
Result<Value> read_nest(const SoaField& field, std::span<const uint64_t> dims, std::span<const uint64_t> strides,
                        uint64_t first) {
  // Here first counts records, not bytes. For dims 2 and 3, record (1, 0) is number 3 with the
  // row-major strides 3 and 1, and number 1 with the column-major strides 1 and 2.
  if (dims.empty()) return read_field(field, first);
  return with_stack([&]() -> Result<Value> {
    Array items;
    if (dims[0] > 0) items.reserve_extra(dims[0]);
    for (uint64_t i = 0; i < dims[0]; ++i) {
      items.push_back(TRY(read_nest(field, dims.subspan(1), strides.subspan(1), first + i * strides[0])));
    }
    return items;
  });
}

/// Where the element with the row-major number `number` lies in a column-major block.
uint64_t column_major_number(uint64_t number, const Dims& block_dims) {
  // The innermost axis comes first, so a block of 2 rows and 3 columns has the block_dims 3, 2.
  // Number 1, in row 0 and column 1, gives 1 % 3 = 1 and then 1 * 2 + 0 = 2.
  uint64_t result = 0;
  for (const uint64_t extent : block_dims) {
    result = result * extent + number % extent;
    number /= extent;
  }
  return result;
}

Result<Value> read_typed_column(const SoaField& field, const Shape& shape, uint64_t count) {
  Dims dims = shape.dims;
  dims.insert(dims.end(), field.block_dims.rbegin(), field.block_dims.rend());
  NdArray column = TRY(ndarray_zeroed(field.element_type, std::move(dims), {.column_major = shape.column_major}));
  if (count == 0) return value_from_ndarray(std::move(column));
  uint8_t* elements = column.storage.mutable_bytes().data();
  const size_t width = column.element_size();
  // In row-major order the block of a record lies together, so the next record is a whole field
  // further on. In column-major order the record number varies fastest: records are one element
  // apart, and leaves a multiple of count elements.
  const size_t step = shape.column_major ? width : field.byte_size;
  for_each_leaf(field, [&](const SoaField& leaf, size_t i) {
    uint8_t* to = elements + width * (shape.column_major ? count * column_major_number(i, field.block_dims) : i);
    // One copy does where both sides are contiguous. Logical elements are excluded, since
    // copy_element has to translate them.
    if (step == width && leaf.stride == width && leaf.element_type != ElementType::Logical) {
      return copy_bytes(to, {leaf.first, count * width});
    }
    for (uint64_t record = 0; record < count; ++record) copy_element(leaf, record, to + record * step);
  });
  return value_from_ndarray(std::move(column));
}

Result<Value> read_column(const SoaField& field, const Shape& shape, uint64_t count, ObjectMap leading = {}) {
  if (field.kind == SoaKind::Record) {
    const auto column_of = [&](const SoaField& child) { return read_column(child, shape, count); };
    return object_of_children(field, column_of, std::move(leading));
  }
  if (field.is_typed()) return read_typed_column(field, shape, count);
  // A field that is not typed comes as a flat list in record order, whatever the shape: dims 2 and
  // 3 give 6 items.
  return read_nest(field, Dims{count}, Dims{1}, 0);
}

ObjectMap describe(const Shape& shape, SoaOrder order) {
  const ObjectMap info = {
      {"dims", value_from_ndarray(ndarray_from_counts(shape.dims))},
      {"order", Value::from_bool(shape.column_major)},
      {"soa_row", Value::from_bool(order == SoaOrder::Rows)},
  };
  return {{INFO_KEY, info}};
}

}  // namespace

Result<Value> soa_read_payload(Input& in, SoaOrder order) {
  SoaSchema schema = TRY(read_schema(in));
  const SoaField& record = schema.front();
  TRY(in.expect('#', "a structure-of-arrays without a count"));
  Shape shape = TRY(in.read_shape());
  if (shape.dims.empty()) shape.dims = {1};
  const uint64_t count = TRY(in.element_count(shape));
  // With at least a byte to a record, read_items bounds the count by the input, which also keeps
  // count + 1 in read_offset_table from wrapping.
  if (record.byte_size == 0) return in.fail("a structure-of-arrays schema whose records take no bytes");

  lay_out(schema, TRY(in.read_items(count, record.byte_size)).data(), count, order);
  TRY(in.charge_empty_values(empty_value_count(schema, shape.dims, count)));
  // The tables follow the payload in the order of their fields, and read_choice needs them before
  // any value is made.
  for (SoaField& field : schema) {
    if (field.kind == SoaKind::OffsetTable) TRY(read_offset_table(in, field, count));
  }

  const BjdataReadOptions& options = in.options();
  if (!options.soa_columns) return read_nest(record, shape.dims, element_strides(shape.dims, shape.column_major), 0);
  return read_column(record, shape, count, options.soa_info ? describe(shape, order) : ObjectMap());
}

}  // namespace zop::bjdata
