// DEFLATE data in their two containers:
//     zlib (RFC 1950)   2 header bytes, the data, their Adler-32 (big-endian); whatever follows is ignored
//     gzip (RFC 1952)   one or more members: 10 header bytes, optional fields, the data, their CRC-32 and size
#pragma once

#include "platform/byte_buffer.h"
#include "vemk-codecs/deflate/compress.h"
#include "vemk-codecs/error.h"

namespace zop {

ByteBuffer zlib_compress(Bytes bytes, const DeflateOptions& options = {});
ByteBuffer gzip_compress(Bytes bytes, const DeflateOptions& options = {});

/// `limit` is the most bytes that the stream may hold; 0 for no limit.
CodecResult<ByteBuffer> zlib_decompress(Bytes stream, size_t limit = 0);
CodecResult<ByteBuffer> gzip_decompress(Bytes stream, size_t limit = 0);

/// Decodes into `destination`, undoing a byte shuffle if `element_size` is 2 or more. False, with nothing written, if
/// the stream holds another number of bytes; one that holds far more fails instead.
CodecResult<bool> zlib_decompress_into(Bytes stream, MutableBytes destination, size_t element_size = 0);

/// The same for a gzip stream of one member, which tells only whether the stream was sound and filled `destination`
/// exactly: the caller finds out what else is wrong by decoding it as `gzip_decompress` does.
[[nodiscard]] bool gzip_decompress_into(Bytes stream, MutableBytes destination, size_t element_size = 0);

}  // namespace zop
