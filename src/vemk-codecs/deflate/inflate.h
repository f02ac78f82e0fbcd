// The DEFLATE decoder. Bytes after the end of the stream are not looked at.
#pragma once

#include <functional>
#include <vector>

#include "platform/byte_buffer.h"
#include "vemk-codecs/error.h"

namespace zop {

/// The least room that a decode asks for at a time when its output is held to what `InflateOptions::take_room`
/// grants.
inline constexpr size_t INFLATE_ROOM_STEP = 64 * KIB;

struct InflateOptions {
  size_t start = 0;               ///< the offset of the first block to decode
  size_t stop_offset = SIZE_MAX;  ///< decoding stops after the first marker that ends here or later
  size_t limit = 0;               ///< the output may pass this size by one longest match at most; 0 for none
  /// If set, the output grows only by the bytes that this grants, and a refusal fails the decode as the limit does.
  std::function<bool(size_t bytes)> take_room;
};

struct InflateEnd {
  size_t offset;  ///< of the first byte of which no bit was used
  bool at_marker;
};

/// Appends to `output`. What it already holds counts as earlier output: matches may reach it and the limit includes it.
CodecResult<InflateEnd> inflate(Bytes input, ByteBuffer& output, const InflateOptions& options = {});

struct InflatePieces {
  std::vector<ByteBuffer> pieces;  ///< the output, in order
  size_t total = 0;                ///< their sizes added up
  size_t consumed = 0;             ///< the size of the stream
};

/// Decodes a whole stream, a large one in parallel from the markers that it has. The bytes are those of `inflate`,
/// whoever wrote the stream. `limit` and `size_hint`, the likely size of the output, are 0 when there is none.
CodecResult<InflatePieces> parallel_inflate(Bytes input, size_t limit = 0, size_t size_hint = 0);

/// The same on the calling thread alone.
CodecResult<InflatePieces> serial_inflate(Bytes input, size_t limit = 0, size_t size_hint = 0);

}  // namespace zop
