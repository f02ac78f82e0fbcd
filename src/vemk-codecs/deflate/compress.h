// The DEFLATE compressor. The input is cut into chunks that share no matches, and each but the last ends in a marker,
// so that they can be written and read in parallel. To any other reader the result is one ordinary stream.
#pragma once

#include "platform/byte_buffer.h"

namespace zop {

struct DeflateOptions {
  size_t chunk_size = 0;        ///< at least 64 KiB is used; 0 picks 1 to 4 MiB by the size of the input
  int level = 6;                ///< 1 to 9; below that the bytes are only stored
  size_t threads = 0;           ///< 0 means the worker count; the output does not depend on it
  bool long_min_match = false;  ///< take no match shorter than 6 bytes
};

/// Appends the DEFLATE stream of `bytes` to `output`.
void parallel_deflate(Bytes bytes, const DeflateOptions& options, ByteBuffer& output);

/// Appends the blocks of one chunk. They end the stream if `final`, and otherwise end in a marker.
void deflate_chunk(Bytes bytes, int level, bool final, ByteBuffer& output, size_t min_match = 3);

}  // namespace zop
