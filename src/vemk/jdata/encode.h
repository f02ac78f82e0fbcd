// Encoding typed arrays as JData annotations, the objects that the decoder turns back into the same arrays:
//     _ArrayType_      the element type's name ("byte" for bytes)
//     _ArraySize_      the dimensions
//     _ArrayOrder_     "c" for elements kept in column-major order
//     _ArrayIsComplex_ true; the payload then holds all real parts, then all imaginary ones
//     _ArrayData_      the elements, uncompressed
// or, compressed, in place of `_ArrayData_`:
//     _ArrayShuffle_   the width of the byte shuffle applied before compression
//     _ArrayZipSize_   [components, element count]
//     _ArrayZipType_   the method, or the list of methods with the outermost first
//     _ArrayChunks_    the chunk shape, when the payload is cut into chunks
//     _ArrayZipData_   the compressed bytes, or one entry for each chunk
// The input tree is never changed; the result shares every part of it that stays as it was.
#pragma once

#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <string_view>

#include "vemk/error.h"
#include "vemk/value/ndarray.h"

namespace zop {

struct JdataEncodeOptions {
  std::string codec_list;        ///< method names joined by ","; the first is applied last; empty for none
  Dims chunk_shape;              ///< empty for no chunks
  uint64_t zip_threshold = 300;  ///< arrays of at most this many elements are not compressed
  int64_t shuffle_width = 0;     ///< 0 for none, negative for the element width
  double enum_max_ratio = 0.5;   ///< the largest share of distinct labels in an enumerated array
  uint64_t enum_min_items = 16;
  int32_t level = 0;           ///< below 1 for the method's default
  uint32_t threads = 0;        ///< for each call of a codec; 0 for the worker count
  bool force = false;          ///< annotate every typed array but real char arrays
  bool encode_ndim = true;     ///< annotate arrays of more than two dimensions
  bool encode_logical = true;  ///< annotate logical arrays
  bool text_payload = false;   ///< payloads as base64 text, not byte arrays
  /// Plain float payloads that hold NaN or an infinity become lists in which those are "_NaN_", "_Inf_" and
  /// "-_Inf_": JSON text has no numbers for them.
  bool nonfinite_strings = false;
  bool keep_column_major = false;
  bool auto_chunks = false;     ///< choose the chunk shape from the array's size
  bool uniform_chunks = false;  ///< a chunk of equal elements becomes that one number
  bool chunk_index = false;     ///< leave room for the writer's index of binary chunk payloads
  bool enum_strings = true;     ///< enumerate long arrays of few distinct strings
};

/// Whether a typed array becomes an annotation.
bool node_needs_jdata_encoding(const JdataEncodeOptions& options, const NdArray& array);

/// A copy of `value` in which every selected typed array is an annotation, every long array of repeated strings an
/// enumerated array, and, for text payloads, every byte stream base64 text.
Result<Value> jdata_encode_tree(const Value& value, const JdataEncodeOptions& options);

/// The same, on the calling thread alone.
Result<Value> jdata_encode_inline_walk(const Value& value, const JdataEncodeOptions& options);

/// The annotation of `array`, which must hold a typed array.
Result<Value> encode_array_annotation(const JdataEncodeOptions& options, const Value& array);

/// Runs `bytes`, elements of `width` bytes, through the byte shuffle and the methods of `codec_list`, and gives the
/// payload value. `dim0` and `dim1` are the fastest-varying dimensions for the label codecs; a `dim0` of 0 makes the
/// elements one row.
Result<Value> apply_codec_chain(const JdataEncodeOptions& options, Bytes bytes, uint64_t width, uint64_t dim0,
                                uint64_t dim1);

/// Whether the first method applied is a label codec, which takes the elements unshuffled.
bool last_codec_is_labelac(std::string_view codec_list);

/// A vector of the narrowest unsigned type that holds every value.
Value smallest_uint_array(std::span<const uint64_t> values);

/// The enumerated form of an array of repeated strings, or none when it does not pay.
Result<std::optional<Value>> encode_enum(const Value& array, const JdataEncodeOptions& options);

/// A chunk shape for arrays of a few MiB and more; empty for smaller ones and vectors.
Dims auto_chunk_shape(std::span<const uint64_t> dims, uint64_t element_bytes);

}  // namespace zop
