// zop's own codecs for label arrays: elements of 1, 2, 4 or 8 bytes that take at most 65536 distinct values. Stored
// files depend on every detail of the stream and of the model behind it. Numbers are unsigned LEB128.
//     version        1 byte: 1 for labelac, 2 for slabelac
//     five numbers   element size, dim0, dim1, element count, count of distinct values
//     values         ascending, each as an element; an element's label is the index of its value
//     block shift    slabelac only: its blocks are cubes with a side of 2^shift cells
//     symbols        the rANS section
// With no elements or a single value the stream ends after the values. labelac codes every label. slabelac first codes
// one symbol for each block, its label or "mixed", and then the labels in the mixed blocks.
#pragma once

#include <optional>

#include "platform/byte_buffer.h"
#include "vemk-codecs/error.h"

namespace zop {

/// `dim0` and `dim1` are the two fastest-varying dimensions; if they do not fit the data, these count as one row.
CodecResult<ByteBuffer> labelac_encode(Bytes bytes, size_t element_size, size_t dim0, size_t dim1);
CodecResult<ByteBuffer> slabelac_encode(Bytes bytes, size_t element_size, size_t dim0, size_t dim1);

/// Decodes streams of either version. A few bytes can stand for any amount of output, so those from outside need a
/// `limit` on its size; 0 is none.
CodecResult<ByteBuffer> labelac_decode(Bytes stream, size_t limit);
CodecResult<ByteBuffer> slabelac_decode(Bytes stream, size_t limit);

/// The size in bytes that the header of a stream declares, if the decoder of the same name would accept the header
/// without a limit. Nothing after the header is read.
std::optional<uint64_t> labelac_decoded_size(Bytes stream);
std::optional<uint64_t> slabelac_decoded_size(Bytes stream);

}  // namespace zop
