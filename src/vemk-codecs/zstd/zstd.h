// Zstandard (RFC 8878), without dictionaries.
#pragma once

#include <cstdint>

#include "platform/byte_buffer.h"
#include "vemk-codecs/error.h"

namespace zop {

/// Compresses at `level`, clamped to 1..19. A large input becomes several frames, which are written and can be read
/// in parallel; the bytes do not depend on the number of threads.
ByteBuffer zstd_compress(Bytes input, int level);

/// The content of all frames, which may be at most `limit` bytes.
CodecResult<ByteBuffer> zstd_decompress(Bytes input, size_t limit = SIZE_MAX);

/// Decodes straight into `destination` and tells whether the input was sound and filled it exactly. A byte shuffle is
/// undone as well if `element_size` is 2 or more and divides the destination's size. With `give_back_input`, for an
/// input in a mapping of its own that nobody reads again, its pages are given back as the decode goes past them, and
/// read as zeros afterwards.
[[nodiscard]] bool zstd_decompress_into(Bytes input, MutableBytes destination, size_t element_size = 0,
                                        bool give_back_input = false);

}  // namespace zop
