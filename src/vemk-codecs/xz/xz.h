// The three containers of LZMA data. Levels run from 1 to 9, and one below 1 means 6. An `expected_size` of 0 is not
// known.
#pragma once

#include "platform/byte_buffer.h"
#include "vemk-codecs/error.h"

namespace zop {

/// One .xz stream with CRC-32 checks.
ByteBuffer xz_compress(Bytes input, int level);

/// Reads any number of streams, with any check, whose filters are Delta and LZMA2. They may hold up to `expected_size`
/// bytes, or 1 GiB when that is not known.
CodecResult<ByteBuffer> xz_decompress(Bytes input, size_t expected_size = 0);

// The two older containers hold one stream of LZMA data each, so their writers refuse 2^32 - 1 bytes or more. Their
// readers give up to the larger of `expected_size` and 1 GiB.

CodecResult<ByteBuffer> lzma_compress(Bytes input, int level);
CodecResult<ByteBuffer> lzma_decompress(Bytes input, size_t expected_size = 0);

CodecResult<ByteBuffer> lzip_compress(Bytes input, int level);
CodecResult<ByteBuffer> lzip_decompress(Bytes input, size_t expected_size = 0);

}  // namespace zop
