// An annotated array: `_ArrayType_`, `_ArraySize_`, and the elements either as `_ArrayData_` (numbers, lists or a
// typed array) or as a compressed `_ArrayZipData_` payload. A complex array stores all real parts, then all
// imaginary parts; it is assembled in a plain buffer first and interleaved at the end.
#include <fmt/core.h>

#include <algorithm>

#include "vemk/jdata/array_data.h"
#include "vemk/jdata/decoders.h"
#include "vemk/jdata/member.h"
#include "vemk/jdata/payload.h"
#include "vemk/value/access.h"
#include "vemk/value/ndops.h"

namespace zop {
namespace {

/// A payload that is expected to expand this many times or more gets pages of its own, which cost nothing until
/// they are written, rather than a reused mapping that must be zeroed first.
constexpr uint64_t FRESH_STORAGE_RATIO = 1032;

struct Annotation {
  ElementType type = ElementType::Double;
  bool complex = false;
  bool sparse = false;
  bool column_major = false;
  Dims dims;
  Dims zip_dims;
  std::string codecs;
  bool byte_swap = false;
  const Value* data = nullptr;
  const Value* zip = nullptr;
};

bool is_column_major_order(const Value* order) {
  const std::string_view text = member_text(order);
  return !text.empty() && (text[0] == 'C' || text[0] == 'c' || text[0] == 'F' || text[0] == 'f');
}

bool use_fresh_storage(uint64_t array_bytes, const Value* zip, std::string_view codecs) {
  if (!zip) return false;
  // Inflate gives its output in pieces, each of which is moved to the array and then given back, and zstd may give
  // back its payload as it goes: faulted in ahead, the array would take its full size beside them.
  if (codecs == "zlib" || codecs == "gzip" || codecs == "zstd") return true;
  for (const std::string_view eager : {"lz4", "lz4hc", "base64", "deflate"}) {
    if (codecs == eager) return false;
  }
  const uint64_t payload = approx_byte_size(*zip);
  if (payload != 0 && FRESH_STORAGE_RATIO > UINT64_MAX / payload) return false;
  return payload * FRESH_STORAGE_RATIO < array_bytes;
}

Result<Value> decode_range(const Annotation& annotation) {
  std::vector<double> ends;
  TRY(array_data_to_f64(*annotation.data, ends));
  if (ends.size() != 2) return jdata_failure("a range needs a start and an end");
  const uint64_t count = TRY(checked_element_count(annotation.dims));
  NdArray array = TRY(ndarray_zeroed(annotation.type, annotation.dims));
  const MutableBytes bytes = array.storage.mutable_bytes();
  const size_t width = element_width(annotation.type);
  const double start = ends[0];
  const double end = ends[1];
  for (uint64_t i = 0; i < count; ++i) {
    double value = start;
    if (count > 1) {
      value = i + 1 == count ? end : static_cast<double>(i) * (end - start) / static_cast<double>(count - 1) + start;
    }
    convert_elements(Bytes(reinterpret_cast<const uint8_t*>(&value), sizeof value), ElementType::Double,
                     bytes.subspan(i * width, width), annotation.type, 1);
  }
  return value_from_ndarray(std::move(array));
}

/// Typed `_ArrayData_` of a real array. The result holds the same elements as `data` does, whatever its type and
/// order; only storage that already fits is shared. Nothing is allocated for data that are taken as they are.
Result<NdArray> take_typed_data(DecodeWalk& walk, const Annotation& annotation, const NdArray& data, uint64_t count) {
  const NdLayout layout{.column_major = annotation.column_major};
  TRY(ndarray_byte_count(annotation.type, annotation.dims, layout.complex));
  const bool same_dims = data.dims == annotation.dims;
  if (data.element_type == annotation.type && data.element_count() == count) {
    const bool fits =
        same_dims ? data.dims.empty() || data.column_major == annotation.column_major || long_axis_count(data.dims) <= 1
                  : !is_transposed(data);
    if (fits) {
      std::optional<NdStorage> taken;
      if (walk.lent) taken = walk.lent->take(data);
      return NdArray{.storage = taken ? *std::move(taken) : clone_storage(data.storage),
                     .dims = annotation.dims,
                     .column_major = annotation.column_major,
                     .element_type = annotation.type};
    }
  }
  if (same_dims && !data.dims.empty() && data.element_count() == count) {
    // Keeps the elements where they are and the order that they are in, so that no order mixes them up.
    NdArray cast = TRY(ndarray_cast(data, annotation.type));
    cast.dims = annotation.dims;
    return cast;
  }
  NdArray array = TRY(ndarray_zeroed(annotation.type, annotation.dims, layout));
  TRY(fill_from_array_data(value_from_ndarray(clone_ndarray(data)), annotation.type, count,
                           array.storage.mutable_bytes()));
  return array;
}

/// A complex array, from the two planes of its payload or data.
Result<NdArray> decode_complex(DecodeWalk& walk, const Value& object, const Annotation& annotation, uint64_t count) {
  const size_t width = element_width(annotation.type);
  if (annotation.data && !annotation.zip && annotation.data->is_ndarray() && annotation.data->ndarray().complex &&
      annotation.data->ndarray().element_count() == count) {
    const NdArray& data = annotation.data->ndarray();
    const bool same_dims = data.dims == annotation.dims;
    NdArray cast = same_dims ? TRY(ndarray_cast(data, annotation.type))
                             : TRY(ndarray_cast(ndarray_to_order(data, false), annotation.type));
    cast.dims = annotation.dims;
    cast.column_major = same_dims ? data.column_major : annotation.column_major;
    return cast;
  }
  ByteBuffer planes = TRY(alloc_zeroed_checked(count * 2 * width));
  const MutableBytes buffer(planes.data(), planes.size());
  if (annotation.zip) {
    const PayloadTarget target{.array_dims = &annotation.dims,
                               .zip_dims = annotation.zip_dims,
                               .type = annotation.type,
                               .element_width = width,
                               .components = 2,
                               .column_major = annotation.column_major,
                               .byte_swap = annotation.byte_swap,
                               .lent = walk.lent};
    TRY(decode_zip_payload(object, *annotation.zip, annotation.codecs, buffer, target));
  } else {
    TRY(fill_from_array_data(*annotation.data, annotation.type, count * 2, buffer));
  }
  NdArray array =
      TRY(ndarray_zeroed(annotation.type, annotation.dims, {.column_major = annotation.column_major, .complex = true}));
  const size_t plane = count * width;
  interleave_complex(planes.bytes().first(plane), planes.bytes().subspan(plane), array.storage.mutable_bytes(), count,
                     width);
  return array;
}

Result<NdArray> decode_dense(DecodeWalk& walk, const Value& object, const Annotation& annotation, uint64_t count) {
  if (!annotation.zip && annotation.data->is_ndarray() && !annotation.data->ndarray().complex) {
    return take_typed_data(walk, annotation, annotation.data->ndarray(), count);
  }
  const size_t bytes = count * element_width(annotation.type);
  const NdLayout layout{.column_major = annotation.column_major};
  NdArray array = use_fresh_storage(bytes, annotation.zip, annotation.codecs)
                      ? TRY(ndarray_zeroed_fresh(annotation.type, annotation.dims, layout))
                      : TRY(ndarray_zeroed(annotation.type, annotation.dims, layout));
  if (annotation.zip) {
    const PayloadTarget target{.array_dims = &annotation.dims,
                               .zip_dims = annotation.zip_dims,
                               .type = annotation.type,
                               .element_width = element_width(annotation.type),
                               .components = 1,
                               .column_major = annotation.column_major,
                               .byte_swap = annotation.byte_swap,
                               .lent = walk.lent};
    TRY(decode_zip_payload(object, *annotation.zip, annotation.codecs, array.storage.mutable_bytes(), target));
    return array;
  }
  TRY(fill_from_array_data(*annotation.data, annotation.type, count, array.storage.mutable_bytes()));
  return array;
}

Result<Dims> dims_from_data(const Value& data) {
  if (data.is_ndarray()) return data.ndarray().dims;
  std::vector<double> values;
  TRY(array_data_to_f64(data, values));
  return Dims{values.size()};
}

}  // namespace

Decoded decode_annotated_array(DecodeWalk& walk, const Value& object) {
  const Value* type_member = jdata_member(object, "_ArrayType_");
  const Value* size_member = jdata_member(object, "_ArraySize_");
  Annotation annotation{.data = jdata_member(object, "_ArrayData_"), .zip = jdata_member(object, "_ArrayZipData_")};
  if (!(type_member || size_member) || !(annotation.data || annotation.zip)) return std::nullopt;

  if (type_member) {
    const std::string_view name = member_text(type_member);
    const std::optional<ElementType> type = element_type_from_name(name);
    if (!type) return jdata_failure(fmt::format("an unknown _ArrayType_ '{}'", name));
    annotation.type = *type;
  }
  annotation.complex = jdata_flag(jdata_member(object, "_ArrayIsComplex_"));
  annotation.sparse = jdata_flag(jdata_member(object, "_ArrayIsSparse_"));
  annotation.column_major = is_column_major_order(jdata_member(object, "_ArrayOrder_"));
  annotation.dims = TRY(dimension_list(size_member, "_ArraySize_"));

  if (const Value* shape = jdata_member(object, "_ArrayShape_")) {
    if (member_text(shape) != "range" || !annotation.data) return std::nullopt;
    return TRY(decode_range(annotation));
  }
  if (annotation.dims.empty() && annotation.data) annotation.dims = TRY(dims_from_data(*annotation.data));
  const uint64_t count = TRY(checked_element_count(annotation.dims));
  annotation.zip_dims = TRY(dimension_list(jdata_member(object, "_ArrayZipSize_"), "_ArrayZipSize_"));
  annotation.codecs = codec_list_text(jdata_member(object, "_ArrayZipType_"));
  annotation.byte_swap = member_text(jdata_member(object, "_ArrayZipEndian_")) == "big";
  if (annotation.zip && annotation.codecs.empty()) return jdata_failure("_ArrayZipData_ without _ArrayZipType_");

  if (annotation.sparse) {
    return TRY(decode_sparse(annotation.type, annotation.dims, annotation.complex, annotation.data, annotation.zip,
                             annotation.codecs, annotation.zip_dims, annotation.byte_swap));
  }
  const uint64_t elements = count << annotation.complex;
  // A chunk list may hold constants, which stand for any number of elements, as a range does; its compressed
  // chunks are each held to their own size.
  const bool is_chunk_list = annotation.zip && annotation.zip->is_array() && jdata_member(object, "_ArrayChunks_");
  TRY(check_declared_size(elements * element_width(annotation.type), elements, annotation.type, annotation.data,
                          is_chunk_list ? nullptr : annotation.zip, annotation.codecs));
  if (annotation.type == ElementType::Char) {
    return TRY(decode_char_array(object, annotation.dims, annotation.column_major, annotation.data, annotation.zip,
                                 annotation.codecs, annotation.zip_dims));
  }
  if (annotation.dims.empty()) return out_of_range("an N-D array needs at least one dimension");
  NdArray array = annotation.complex ? TRY(decode_complex(walk, object, annotation, count))
                                     : TRY(decode_dense(walk, object, annotation, count));
  if (annotation.type == ElementType::Logical && !array.complex &&
      std::ranges::any_of(array.bytes(), [](uint8_t byte) { return byte > 1; })) {
    for (uint8_t& byte : array.storage.mutable_bytes()) byte = byte != 0;
  }
  return apply_output_order(walk.options.output_order, std::move(array));
}

}  // namespace zop
