// An LZ4 block is a run of sequences, with no frame, size or checksum around it:
//     token          literal count << 4 | (match length - 4); 15 means that more bytes follow
//     more count     bytes to add, up to the first that is not 255
//     literals
//     offset         2 bytes, little-endian; the last sequence ends before it
//     more length
#pragma once

#include <optional>

#include "platform/byte_buffer.h"
#include "vemk-codecs/error.h"

namespace zop {

/// No function here takes a longer input.
inline constexpr size_t LZ4_MAX_INPUT_BYTES = 0x7E000000;

CodecResult<ByteBuffer> lz4_compress(Bytes bytes);

/// Slower and shorter with each level from 2 to 12; others are clamped to these.
CodecResult<ByteBuffer> lz4hc_compress(Bytes bytes, int level);

/// `expected_size` is only a first guess; 0 when there is none.
CodecResult<ByteBuffer> lz4_decompress(Bytes block, size_t expected_size = 0);

/// Gives the number of bytes decoded, or nothing if the block is damaged or does not fit. All of `out` may be written.
std::optional<size_t> lz4_decode_block(Bytes block, MutableBytes out);

}  // namespace zop
