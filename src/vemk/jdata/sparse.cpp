// A sparse matrix lists its entries: a row and a column index (counted from 1; a vector has only one), the value,
// and for a complex matrix the imaginary part. The fields come either entry by entry or field by field; which one
// is told from the shape of the data or, failing that, from which reading gives valid indices. The result keeps the
// matrix sparse, as an annotation whose data hold one row for each field, with both indices even for a vector.
#include <fmt/core.h>

#include <cmath>

#include "vemk/jdata/array_data.h"
#include "vemk/jdata/decoders.h"
#include "vemk/jdata/member.h"
#include "vemk/jdata/payload.h"

namespace zop {
namespace {

// With two entries of row, column and value, FieldMajor data run r0 r1 c0 c1 v0 v1 and EntryMajor
// data run r0 c0 v0 r1 c1 v1.
enum class Layout { FieldMajor, EntryMajor };

// `index_fields` is 1 for a vector and 2 for a matrix, and `fields` adds the value and, for
// complex data, the imaginary part. `entries` stays 0 until the number of values is known.
struct SparseShape {
  uint64_t rows;
  uint64_t cols;
  uint64_t index_fields;
  uint64_t fields;
  uint64_t entries;
};

// With 4 entries of 3 fields, field 1 of entry 2 is value 1 * 4 + 2 = 6 when FieldMajor and value
// 2 * 3 + 1 = 7 when EntryMajor. `values` must hold at least `fields * entries` numbers, since
// nothing is checked here.
double field_value(std::span<const double> values, const SparseShape& shape, Layout layout, uint64_t field,
                   uint64_t entry) {
  return layout == Layout::FieldMajor ? values[field * shape.entries + entry] : values[entry * shape.fields + field];
}

// Tests just the index fields, because a value may be any number. Without entries every layout
// passes.
bool sparse_layout_valid(Layout layout, const SparseShape& shape, std::span<const double> values) {
  for (uint64_t field = 0; field < shape.index_fields; ++field) {
    // The one index of a vector runs along its longer side, whichever of the two that is.
    const uint64_t bound = shape.index_fields == 1 ? std::max(shape.rows, shape.cols)
                           : field == 0            ? shape.rows
                                                   : shape.cols;
    for (uint64_t entry = 0; entry < shape.entries; ++entry) {
      const double index = field_value(values, shape, layout, field, entry);
      // The range test is negated so that NaN, which fails every comparison, is rejected as well.
      if (!(index >= 1 && index <= static_cast<double>(bound)) || std::floor(index) != index) return false;
    }
  }
  return true;
}

// The shape of the data decides first, then the indices. Two entries 1, 2, 0.5, 3, 4, 0.7 of a 10
// by 10 matrix are EntryMajor: read by field, the first column index would be 0.5.
Layout choose_layout(const Value* data, const SparseShape& shape, std::span<const double> values) {
  const uint64_t e = shape.entries;
  const uint64_t f = shape.fields;
  // A square of as many entries as fields fits both layouts, so its shape tells nothing and the
  // indices have to decide.
  if (data && data->is_ndarray() && data->ndarray().dims == Dims{e, f} && e != f) return Layout::EntryMajor;
  if (data && data->is_array() && data->array().size() == e && e != 0 && e != f && data->array()[0].is_array() &&
      data->array()[0].array().size() == f) {
    return Layout::EntryMajor;
  }
  // A single entry reads the same in both layouts. FieldMajor is tried first, so it wins where
  // both readings are valid, and it is also the answer where neither is.
  if (e > 1) {
    if (sparse_layout_valid(Layout::FieldMajor, shape, values)) return Layout::FieldMajor;
    if (sparse_layout_valid(Layout::EntryMajor, shape, values)) return Layout::EntryMajor;
  }
  return Layout::FieldMajor;
}

/// The number of equally long, non-empty rows of `data`, a list of lists or a matrix.
std::optional<std::pair<uint64_t, uint64_t>> row_shape(const Value& data) {
  if (data.is_ndarray() && data.ndarray().dims.size() == 2 && !data.ndarray().complex) {
    return std::pair{data.ndarray().dims[0], data.ndarray().dims[1]};
  }
  if (!data.is_array() || data.array().empty()) return std::nullopt;
  const Array& rows = data.array();
  if (!rows[0].is_array()) return std::nullopt;
  const size_t length = rows[0].array().size();
  for (const Value& row : rows) {
    if (!row.is_array() || row.array().size() != length) return std::nullopt;
  }
  return std::pair{uint64_t{rows.size()}, uint64_t{length}};
}

/// Whether the data of a vector already hold both indices, with the unit axis all 1, as a decode leaves them.
bool is_widened_vector(const Value* data, const SparseShape& shape, std::span<const double> values) {
  if (!data || shape.index_fields != 1) return false;
  const std::optional<std::pair<uint64_t, uint64_t>> rows = row_shape(*data);
  // A real vector has 2 fields, so its widened form has 3 rows. Three entries of index and value
  // listed one by one also make 3 rows, which is why the unit axis is tested below.
  if (!rows || rows->first != shape.fields + 1 || rows->second == 0) return false;
  if (values.size() != rows->first * rows->second) return false;
  // A column vector has column index 1 throughout, which is row 1 of the data; a row vector has
  // row index 1 throughout, which is row 0.
  const uint64_t unit_row = shape.cols == 1 ? 1 : 0;
  for (uint64_t entry = 0; entry < rows->second; ++entry) {
    if (values[unit_row * rows->second + entry] != 1.0) return false;
  }
  return true;
}

// A compressed payload takes precedence over plain data, and with neither the result is empty,
// which later means no entries. Compressed data are read as 8-byte doubles whatever the declared
// element type.
Result<std::vector<double>> sparse_values(const Value* data, const Value* zip, std::string_view codecs,
                                          const Dims& zip_dims, bool byte_swap) {
  std::vector<double> values;
  if (zip) {
    if (zip_dims.size() != 2) return jdata_failure("a compressed sparse array needs a 2-element _ArrayZipSize_");
    const uint64_t m = zip_dims[0];
    const uint64_t k = zip_dims[1];
    // Dividing the limit by `k` tests the product without computing it, so `m * k` cannot wrap
    // around; `k` of 0 is kept out of the division.
    if (m > MAX_JDATA_ELEMENTS || (k != 0 && m > MAX_JDATA_ELEMENTS / k)) {
      return jdata_failure("array dimensions are too large");
    }
    ByteBuffer bytes = TRY(alloc_zeroed_checked(m * k * 8));
    TRY(decompress_payload(codecs, TRY(value_bytes(*zip)), MutableBytes(bytes.data(), bytes.size()), 0));
    if (byte_swap) byte_swap_elements(MutableBytes(bytes.data(), bytes.size()), m * k, 8);
    values.resize(m * k);
    copy_bytes(values.data(), bytes.bytes());
  } else if (data) {
    TRY(array_data_to_f64(*data, values));
  }
  return values;
}

// `_ArrayType_` keeps the declared type although the matrix itself holds doubles. The complex flag
// is written just when it is set.
Value sparse_result(ElementType type, const SparseShape& shape, bool complex, NdArray matrix) {
  ObjectMap result;
  object_push_entry(result, String("_ArrayType_"), string_from_str(element_name(type)));
  const uint64_t size[] = {shape.rows, shape.cols};
  object_push_entry(result, String("_ArraySize_"), value_from_ndarray(ndarray_from_counts(size)));
  if (complex) object_push_entry(result, String("_ArrayIsComplex_"), Value::from_bool(true));
  object_push_entry(result, String("_ArrayIsSparse_"), Value::from_bool(true));
  object_push_entry(result, String("_ArrayData_"), value_from_ndarray(std::move(matrix)));
  return result;
}

}  // namespace

Result<Value> decode_sparse(ElementType type, const Dims& dims, bool complex, const Value* array_data,
                            const Value* zip_data, std::string_view codecs, const Dims& zip_dims, bool byte_swap) {
  if (dims.size() != 2) return jdata_failure("a sparse array must be 2-D");
  SparseShape shape{.rows = dims[0], .cols = dims[1], .index_fields = 0, .fields = 0, .entries = 0};
  // A 1 by 1 array counts as a vector too, so its entries are expected to have one index.
  shape.index_fields = shape.rows == 1 || shape.cols == 1 ? 1 : 2;
  // `complex` adds 1 when set: a real vector has 1 + 1 = 2 fields, a complex matrix 2 + 1 + 1 = 4.
  shape.fields = shape.index_fields + 1 + complex;
  const std::vector<double> values = TRY(sparse_values(array_data, zip_data, codecs, zip_dims, byte_swap));

  // This must come before the layout is chosen: 3 rows of widened data would otherwise be split
  // into 2 fields and the indices misread. Copying them unchanged makes a second decode give the
  // same matrix.
  if (!zip_data && is_widened_vector(array_data, shape, values)) {
    shape.entries = values.size() / (shape.fields + 1);
    NdArray matrix = TRY(ndarray_zeroed(ElementType::Double, {shape.fields + 1, shape.entries}));
    copy_bytes(matrix.storage.mutable_bytes().data(),
               Bytes(reinterpret_cast<const uint8_t*>(values.data()), values.size() * sizeof(double)));
    return sparse_result(type, shape, complex, std::move(matrix));
  }

  if (values.size() % shape.fields != 0) {
    return jdata_failure(fmt::format("sparse array data do not have {} rows", shape.fields));
  }
  shape.entries = values.size() / shape.fields;
  const Layout layout = choose_layout(array_data, shape, values);
  // With no entries there is no index to complete, and the result is a matrix of `fields` rows and
  // no columns.
  const bool widen = shape.index_fields == 1 && shape.entries > 0;
  const uint64_t out_rows = shape.fields + widen;
  NdArray matrix = TRY(ndarray_zeroed(ElementType::Double, {out_rows, shape.entries}));
  const MutableBytes out = matrix.storage.mutable_bytes();
  const auto put = [&](uint64_t row, uint64_t entry, double value) {
    store_le(&out[(row * shape.entries + entry) * sizeof(double)], value);
  };
  for (uint64_t entry = 0; entry < shape.entries; ++entry) {
    if (widen) {
      const double index = field_value(values, shape, layout, 0, entry);
      // Entry 3 with value 7 becomes 1, 3, 7 in a 1 by 5 vector and 3, 1, 7 in a 5 by 1 vector.
      // The fields after the index move down one row to make room.
      put(0, entry, shape.cols == 1 ? index : 1.0);
      put(1, entry, shape.cols == 1 ? 1.0 : index);
      for (uint64_t field = 1; field < shape.fields; ++field) {
        put(field + 1, entry, field_value(values, shape, layout, field, entry));
      }
    } else {
      for (uint64_t field = 0; field < shape.fields; ++field) {
        put(field, entry, field_value(values, shape, layout, field, entry));
      }
    }
  }
  return sparse_result(type, shape, complex, std::move(matrix));
}

}  // namespace zop
