// BJData has a header for any dimensions. UBJSON has none, and neither has a type for logical elements, so those
// arrays become nested plain arrays with, where they can, typed runs as their rows.
#include "vemk/bjdata/ndarray_writer.h"

#include <algorithm>
#include <cmath>

#include "platform/stack.h"
#include "vemk/value/ndops.h"

namespace zop::bjdata {
namespace {

/// The range of the elements, if all are integers.
std::optional<IntegerRange> integer_range(const NdArray& array) {
  const ElementType type = array.element_type;
  // Half arrays give no range, so narrowing keeps their type even if all their elements are whole.
  if (!is_integer_type(type) && type != ElementType::Single && type != ElementType::Double) return std::nullopt;
  IntegerRange range;
  for (size_t i = 0, count = array.element_count(); i < count; ++i) {
    const Value element = ndarray_element_number(array, i);
    // The test is negated so that NaN, for which both comparisons are false, ends the scan as 3.5
    // or an infinity does. The bound keeps the conversion to an integer in range.
    if (element.is_f64() && !(std::abs(element.f64()) < 0x1p63 && element.f64() == std::trunc(element.f64()))) {
      return std::nullopt;
    }
    range.include(number_as_integer(element));
  }
  return range;
}

// An empty array has no range to go by and keeps its type. Whole doubles from 0 to 300 become
// Uint16 in BJData but Int16 in UBJSON, which has no Uint16. If no integer type of the format
// holds the range, the type stays.
ElementType narrowed_type(const Output& out, const NdArray& array) {
  if (array.element_count() == 0) return array.element_type;
  if (array.element_type == ElementType::Logical) return ElementType::Uint8;
  const std::optional<IntegerRange> range = integer_range(array);
  return range ? out.narrowest_type(*range).value_or(array.element_type) : array.element_type;
}

NdArray converted(const NdArray& array, ElementType type) {
  NdStorage storage = storage_for_overwrite(array.element_count() * element_width(type));
  convert_elements(array.bytes(), array.element_type, storage.mutable_bytes(), type, array.element_count());
  return {std::move(storage), array.dims, array.column_major, false, type};
}

// The extents form a typed array of their own, as wide as the greatest of them needs: 2 by 300
// gives [$u#U, a count byte of 2, and two extents of 2 bytes each.
void write_dims(Output& out, const Dims& dims) {
  const ElementType type = unsigned_type_for(dims.empty() ? 0 : std::ranges::max(dims));
  out.open_typed('[', type);
  out.write_count(dims.size());
  for (const uint64_t extent : dims) out.write_payload(Value::from_u64(extent), type);
}

void write_header(Output& out, const NdArray& array) {
  out.open_typed('[', array.element_type);
  if (array.dims.size() == 1) return out.write_count(array.dims[0]);
  // The extra brackets mark the elements as column-major, so they may appear only where the
  // elements go out in that order.
  const bool wrapped = is_transposed(array) && out.options().keep_column_major;
  if (wrapped) out.push_back('[');
  write_dims(out, array.dims);
  if (wrapped) out.push_back(']');
}

void write_element(Output& out, ElementType type, const uint8_t* element) {
  if (type == ElementType::Logical) return out.push_back(logical_marker(*element != 0));
  out.write_number(load_number(element, type));
}

/// Whether all of `elements` fit the type that stands in for theirs.
bool can_be_typed_run(ElementType type, Bytes elements) {
  // UBJSON stores Uint64 as Int64. An element of 2^63 or more loads as a negative number here and
  // rules out the run; write_number then writes it as digits.
  if (type == ElementType::Uint64) {
    for (size_t i = 0; i < elements.size(); i += sizeof(int64_t)) {
      if (load_le<int64_t>(&elements[i]) < 0) return false;
    }
  }
  return type != ElementType::Logical;
}

void write_ubjson_run(Output& out, ElementType type, Bytes elements) {
  out.open_typed('[', out.stored_type(type));
  // The count comes from the width before widening: 6 bytes of Uint16 are 3 elements, which take
  // 12 bytes as Int32.
  out.write_count(elements.size() / element_width(type));
  append_big_endian(out, elements, type, out.stored_type(type));
}

void write_nested(Output& out, ElementType type, std::span<const uint64_t> dims, Bytes elements) {
  if (dims.empty()) return write_element(out, type, elements.data());
  if (dims.size() == 1 && dims[0] > 1 && can_be_typed_run(type, elements)) return write_ubjson_run(out, type, elements);
  out.push_back('[');
  with_stack([&] {
    for (uint64_t i = 0; i < dims[0]; ++i) {
      // Dividing inside the loop keeps an axis of length 0 from being a divisor; such an axis is
      // written as [].
      const size_t row_size = elements.size() / dims[0];
      write_nested(out, type, dims.subspan(1), elements.subspan(i * row_size, row_size));
    }
  });
  out.push_back(']');
}

void write_elements(Output& out, const NdArray& array) {
  const ElementType type = array.element_type;
  const bool has_header = !out.ubjson() && type != ElementType::Logical;
  if (is_transposed(array) && !(has_header && out.options().keep_column_major)) {
    // The reordered array is row-major, so this recursion goes one level deep. Nested rows need
    // that order too, since write_nested cuts them as contiguous slices.
    write_elements(out, ndarray_to_order(array, false));
  } else if (has_header) {
    write_header(out, array);
    out.append(array.bytes());
  } else if (array.dims.size() == 1 && can_be_typed_run(type, array.bytes())) {
    write_ubjson_run(out, type, array.bytes());
  } else {
    write_nested(out, type, array.dims.empty() ? Dims{1} : array.dims, array.bytes());
  }
}

void write_narrowed(Output& out, const NdArray& array) {
  const ElementType type = narrowed_type(out, array);
  // A lone element loses its array and is written as a bare number.
  if (array.dims == Dims{1}) return out.write_number(load_number(converted(array, type).bytes().data(), type));
  if (type == array.element_type) return write_elements(out, array);
  write_elements(out, converted(array, type));
}

}  // namespace

Result<void> write_ndarray(Output& out, const NdArray& array) {
  if (array.complex) return malformed("bjdata: complex arrays have no plain BJData form; encode them as JData first");
  out.options().narrow_numbers ? write_narrowed(out, array) : write_elements(out, array);
  return {};
}

size_t first_payload_offset(const NdArray& array, const BjdataWriteOptions& options) {
  if (options.ubjson || options.narrow_numbers) return 0;
  if (array.complex || array.element_type == ElementType::Logical || array.bytes().empty()) return 0;
  // Measuring a header made by write_header keeps the two in step: five Uint8 elements give [$U#U
  // and a count byte of 5, which is 6 bytes.
  Output header(options);
  write_header(header, array);
  return header.size();
}

}  // namespace zop::bjdata
