// Chunked payloads: the elements cut into blocks that are compressed one by one, on several threads, so that a
// reader can reach one block without the others.
#pragma once

#include <vector>

#include "vemk/jdata/encode.h"
#include "vemk/value/value.h"

namespace zop {

/// The bytes of an array as the annotation stores them.
struct EncodeSource {
  Bytes bytes;                     ///< the planes of a complex array, one after the other
  std::span<const uint64_t> dims;  ///< the array's own
  std::span<const uint64_t> chunk_shape;
  ElementType data_type;
  uint64_t width;       ///< of one component
  uint64_t components;  ///< 2 for a complex array
  bool column_major;    ///< the elements are kept in column-major order
};

/// Adds `_ArrayChunks_`, the index placeholder when asked for, and `_ArrayZipData_` with one entry for each chunk.
Result<void> encode_chunked_payload(const JdataEncodeOptions& options, const EncodeSource& source,
                                    std::vector<Entry>& members);

}  // namespace zop
