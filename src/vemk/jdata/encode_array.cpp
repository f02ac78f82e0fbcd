// The annotation of one typed array. A complex array is stored as two planes, real parts first; a column-major array
// is stored row-major unless the caller keeps its order; an array above the threshold goes through the byte shuffle
// and the method list, from its last method to its first.

#include <algorithm>
#include <cmath>
#include <vector>

#include "platform/arithmetic.h"
#include "platform/utf8.h"
#include "vemk-codecs/base64.h"
#include "vemk-codecs/labelac/labelac.h"
#include "vemk-codecs/registry.h"
#include "vemk-codecs/shuffle.h"
#include "vemk/jdata/encode.h"
#include "vemk/jdata/encode_chunks.h"
#include "vemk/jdata/member.h"
#include "vemk/jdata/payload.h"
#include "vemk/value/ndops.h"

namespace zop {
namespace {

// Saturates instead of wrapping, so that huge dimensions cannot pass for a small count at the
// threshold. No dimensions give 1, and a zero extent gives 0.
uint64_t element_product(std::span<const uint64_t> dims) {
  uint64_t count = 1;
  for (const uint64_t extent : dims) count = saturating_mul(count, extent);
  return count;
}

/// Logical and byte elements travel as the plain bytes that they are.
ElementType data_element_type(ElementType type) {
  return type == ElementType::Logical || type == ElementType::Byte ? ElementType::Uint8 : type;
}

/// `_ArrayZipType_`: one name as a string, several as a list.
Value zip_type_value(std::string_view codec_list) {
  if (!codec_list.contains(',')) return string_from_str(codec_list);
  std::vector<Value> names;
  for (const std::string& name : split_list(codec_list)) names.push_back(string_from_str(name));
  return array_from_vec(std::move(names));
}

bool has_non_finite(const NdArray& data) {
  if (!is_float_type(data.element_type)) return false;
  const size_t count = data.bytes().size() / data.element_size();
  for (size_t i = 0; i < count; ++i) {
    if (!std::isfinite(ndarray_get_f64(data, i))) return true;
  }
  return false;
}

/// JSON text has no NaN and no infinities, so text payloads spell them as the strings that the decoder knows.
Value number_or_special(double number, ElementType type) {
  if (std::isnan(number)) return string_from_str("_NaN_");
  if (std::isinf(number)) return string_from_str(number > 0 ? "_Inf_" : "-_Inf_");
  return Value::from_f64(number, type);
}

/// A list of `count` elements of `data` from `first` on.
Value special_number_list(const NdArray& data, size_t first, size_t count) {
  std::vector<Value> items;
  items.reserve(count);
  for (size_t i = first; i < first + count; ++i) {
    items.push_back(number_or_special(ndarray_get_f64(data, i), data.element_type));
  }
  return array_from_vec(std::move(items));
}

/// The plain payload of floats that are not all finite, for JSON text.
Value special_number_payload(const NdArray& data, bool complex, uint64_t count) {
  if (!complex) return special_number_list(data, 0, count);
  // The planes lie one after the other in `data`: with a count of 3, items 0 to 2 are the real
  // parts and 3 to 5 the imaginary ones.
  return Array{special_number_list(data, 0, count), special_number_list(data, count, count)};
}

/// What is stored: the real parts and then the imaginary parts of a complex array, else the elements themselves.
struct Source {
  Value array;   ///< row-major unless the annotation says otherwise
  Value planes;  ///< of a complex array, [2, N]
  bool keep_order = false;
  ElementType data_type = ElementType::Uint8;
  uint64_t width = 0;  ///< of one component
  uint64_t count = 0;  ///< elements

  const NdArray& array_data() const { return array.ndarray(); }
  bool complex() const { return array_data().complex; }
  // `planes` is set only for a complex array, so payload code should come through here rather than
  // read either value directly. The bytes are borrowed and last no longer than the source.
  const NdArray& payload_data() const { return complex() ? planes.ndarray() : array_data(); }
  Bytes bytes() const { return payload_data().bytes(); }
};

Result<Source> make_source(const JdataEncodeOptions& options, const Value& array) {
  const NdArray& input = array.ndarray();
  Source source{.array = array};
  // Reordering has to precede the split into planes below, which reads `source.array` and so
  // inherits its order.
  if (is_transposed(input)) {
    if (options.keep_column_major) {
      source.keep_order = true;
    } else {
      source.array = value_from_ndarray(ndarray_to_order(input, false));
    }
  }
  source.data_type = data_element_type(input.element_type);
  source.width = element_width(input.element_type);
  source.count = element_product(input.dims);
  if (input.complex) {
    NdArray split = TRY(ndarray_zeroed(source.data_type, {2, source.count}));
    const Bytes pairs = source.array_data().bytes();
    MutableBytes planes = split.storage.mutable_bytes();
    const size_t plane_size = source.count * source.width;
    // The pairs (1, 2), (3, 4) become 1, 3 in the first plane and 2, 4 in the second. The width is
    // that of one component, so `plane_size` is half of the split array.
    deinterleave_complex(pairs, planes.first(plane_size), planes.subspan(plane_size), source.count, source.width);
    source.planes = value_from_ndarray(std::move(split));
  }
  return source;
}

Value plain_payload(const JdataEncodeOptions& options, const Source& source) {
  const NdArray& data = source.payload_data();
  // Tested first, because the returns below would pass NaN and infinities on as binary numbers.
  if (options.nonfinite_strings && has_non_finite(data)) {
    return special_number_payload(data, source.complex(), source.count);
  }
  if (source.complex()) return source.planes;
  // A vector that needs no new type is its own payload, and shares its bytes.
  if (data.dims.size() == 1 && data.element_type == source.data_type) return source.array;
  // Flattens the array and gives it the payload's type; the shape is kept by `_ArraySize_` and the
  // original type by `_ArrayType_`.
  return value_from_ndarray(ndarray_vector(source.data_type, clone_storage(data.storage)));
}

/// The two fastest-varying dimensions, as the label codecs want them.
std::pair<uint64_t, uint64_t> label_dims(const Source& source) {
  const Dims& dims = source.array_data().dims;
  // A first dimension of 0 makes `run_method` treat the elements as one row.
  if (source.complex() || dims.empty()) return {0, 1};
  // In column-major order the first axis varies fastest, in row-major order the last: dims {4, 6,
  // 8} give {4, 6} when the order is kept and {8, 6} otherwise.
  if (source.keep_order) return {dims[0], dims.size() > 1 ? dims[1] : 1};
  return {dims.back(), dims.size() > 1 ? dims[dims.size() - 2] : 1};
}

/// The shuffle width, or 0 for none.
uint64_t shuffle_width_for(const JdataEncodeOptions& options, uint64_t width) {
  // Used both for the `_ArrayShuffle_` member and for the codec chain, so both start from the same
  // width. A setting of -1 with 8-byte elements gives 8.
  if (options.shuffle_width == 0 || last_codec_is_labelac(options.codec_list)) return 0;
  return options.shuffle_width > 0 ? static_cast<uint64_t>(options.shuffle_width) : width;
}

Result<ByteBuffer> run_method(const JdataEncodeOptions& options, std::string_view name, Bytes bytes, uint64_t width,
                              uint64_t dim0, uint64_t dim1) {
  if (name == "labelac" || name == "slabelac") {
    // Without a row length the row is the whole input: 48 bytes of width 4 make a row of 12. The
    // maximum keeps a width of 0 from dividing.
    const uint64_t row = dim0 != 0 ? dim0 : bytes.size() / std::max<uint64_t>(width, 1);
    return name == "labelac" ? labelac_encode(bytes, width, row, dim1) : slabelac_encode(bytes, width, row, dim1);
  }
  return compress(name, bytes, options.level, {.threads = options.threads});
}

Value payload_value(const JdataEncodeOptions& options, std::string_view first_name, ByteBuffer bytes) {
  if (!options.text_payload) return value_from_ndarray(ndarray_vector(ElementType::Uint8, std::move(bytes)));
  // `first_name` is the method applied last. When that is base64 the bytes are text already, and
  // encoding them again would add a second layer; any other output is encoded below.
  if (first_name == "base64") {
    const std::string_view text = bytes.text();
    return is_valid_utf8(text) ? string_from_str(text) : string_from_str(utf8_lossy(text));
  }
  return string_from_str(base64_encode(bytes.bytes(), 1).text());
}

}  // namespace

bool node_needs_jdata_encoding(const JdataEncodeOptions& options, const NdArray& array) {
  // The order of the tests decides: a complex array is annotated whatever its type, while a real
  // char array is left alone even under `force`.
  if (array.complex) return true;
  if (array.element_type == ElementType::Char) return false;
  if (options.force) return true;
  if (options.encode_ndim && array.dims.size() > 2) return true;
  if (options.encode_logical && array.element_type == ElementType::Logical) return true;
  // Strictly above the threshold, matching the test in `encode_array_annotation`: with 300, an
  // array of 300 elements is not selected for compression and one of 301 is.
  return !options.codec_list.empty() && element_product(array.dims) > options.zip_threshold;
}

bool last_codec_is_labelac(std::string_view codec_list) {
  // Methods run from the end of the list, so the last name is the first applied: "zlib,labelac"
  // gives true. Without a comma the whole list is the name.
  const size_t comma = codec_list.rfind(',');
  const std::string_view last = comma == std::string_view::npos ? codec_list : codec_list.substr(comma + 1);
  return last == "labelac" || last == "slabelac";
}

Value smallest_uint_array(std::span<const uint64_t> values) {
  const uint64_t largest = values.empty() ? 0 : *std::ranges::max_element(values);
  // The type follows the largest value, so the cast below loses nothing: 255 fits Uint8, 256 needs
  // Uint16. An empty list gives an empty Uint8 vector.
  const ElementType type = largest < 256          ? ElementType::Uint8
                           : largest < 65536      ? ElementType::Uint16
                           : largest < 1ULL << 32 ? ElementType::Uint32
                                                  : ElementType::Uint64;
  ByteBuffer bytes;
  bytes.reserve(values.size() * element_width(type));
  for (const uint64_t value : values) {
    with_storage_type(type, [&]<class T>(T) { bytes.append_le(static_cast<T>(value)); });
  }
  return value_from_ndarray(ndarray_vector(type, std::move(bytes)));
}

Result<Value> apply_codec_chain(const JdataEncodeOptions& options, Bytes bytes, uint64_t width, uint64_t dim0,
                                uint64_t dim1) {
  // The list must name at least one method, since `names.front()` is read at the end;
  // `encode_array_annotation` handles an empty list before it gets here.
  const std::vector<std::string> names = split_list(options.codec_list);
  // Checks every name but the last. A label codec works on elements of a known width and row
  // length, which the output of another method no longer has.
  for (size_t i = 0; i + 1 < names.size(); ++i) {
    if (names[i] == "labelac" || names[i] == "slabelac") {
      return jdata_failure("labelac and slabelac can only be the first codec applied (the last in the list)");
    }
  }
  ByteBuffer shuffled;
  const uint64_t shuffle_width = shuffle_width_for(options, width);
  // A width of 1 would change nothing, and bytes that do not divide into whole elements are passed
  // on unshuffled.
  if (shuffle_width >= 2 && bytes.size() % shuffle_width == 0) {
    shuffled = TRY(alloc_zeroed_checked(bytes.size()));
    shuffle(bytes, shuffled, bytes.size() / shuffle_width, shuffle_width);
    // `bytes` now points into `shuffled`, which must live until the first method has read it; the
    // loop therefore releases it only after that call.
    bytes = shuffled.bytes();
  }
  ByteBuffer current;
  for (size_t i = names.size(); i-- > 0;) {
    // Each step's output replaces its input, so that at most two buffers are alive at once.
    current = TRY(run_method(options, names[i], bytes, width, dim0, dim1));
    shuffled = ByteBuffer();
    // The assignment to `current` freed the buffer that `bytes` pointed into, so the view must be
    // renewed before the next round.
    bytes = current.bytes();
  }
  return payload_value(options, names.front(), std::move(current));
}

Result<Value> encode_array_annotation(const JdataEncodeOptions& options, const Value& array) {
  // Lives to the end of the function, because the payload steps borrow its bytes.
  const Source source = TRY(make_source(options, array));
  const NdArray& input = array.ndarray();
  std::vector<Entry> members;
  const auto add = [&](std::string_view key, Value value) { members.push_back({String(key), std::move(value)}); };
  add("_ArrayType_",
      string_from_str(input.element_type == ElementType::Byte ? "byte" : element_name(input.element_type)));
  add("_ArraySize_", smallest_uint_array(input.dims));
  if (source.keep_order) add("_ArrayOrder_", string_from_str("c"));
  if (input.complex) add("_ArrayIsComplex_", Value::from_bool(true));
  // Small arrays get here through `force`, their shape, their type or being complex, and are
  // stored plain even when a codec is set.
  if (options.codec_list.empty() || source.count <= options.zip_threshold) {
    add("_ArrayData_", plain_payload(options, source));
    return Value(ObjectMap::moved_from(members));
  }
  if (const uint64_t width = shuffle_width_for(options, source.width); width != 0) {
    add("_ArrayShuffle_", Value::from_i64(saturating_cast<int64_t>(width), ElementType::Int32));
  }
  const uint64_t components = input.complex ? 2 : 1;
  // A complex 2 by 3 array gives [2, 6]: the count is of elements, not of single numbers.
  add("_ArrayZipSize_", smallest_uint_array(std::vector<uint64_t>{components, source.count}));
  add("_ArrayZipType_", zip_type_value(options.codec_list));
  const Dims chunks =
      options.auto_chunks ? auto_chunk_shape(input.dims, source.width * components) : options.chunk_shape;
  // The automatic choice replaces the configured shape even when it comes out empty, and the
  // payload then goes through the chain in one piece.
  if (!chunks.empty()) {
    // The chunk encoder is handed `members` to complete the annotation; nothing is added here
    // after it.
    TRY(encode_chunked_payload(options,
                               {.bytes = source.bytes(),
                                .dims = source.array_data().dims,
                                .chunk_shape = chunks,
                                .data_type = source.data_type,
                                .width = source.width,
                                .components = components,
                                .column_major = source.keep_order},
                               members));
    return Value(ObjectMap::moved_from(members));
  }
  const auto [dim0, dim1] = label_dims(source);
  // An error in the chain ends the whole annotation, so no partial object is returned.
  add("_ArrayZipData_", TRY(apply_codec_chain(options, source.bytes(), source.width, dim0, dim1)));
  return Value(ObjectMap::moved_from(members));
}

}  // namespace zop
