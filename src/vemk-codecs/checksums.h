// The check values of the container formats. Those with a running value can be continued: the result for one run of
// bytes, passed on with the next run, gives the result for both.
#pragma once

#include <array>

#include "platform/bytes.h"

namespace zop {

uint32_t crc32(Bytes bytes, uint32_t running = 0);

/// The CRC-64 of the .xz format.
uint64_t crc64(Bytes bytes, uint64_t running = 0);

uint32_t adler32(Bytes bytes, uint32_t running = 1);

/// The Adler-32 of two runs of bytes laid end to end, from that of each.
uint32_t adler32_combine(uint32_t first, uint32_t second, size_t second_size);

/// `adler32` on several threads when the input is large; a `threads` of 0 means the worker count.
uint32_t adler32_parallel(Bytes bytes, size_t threads = 0);

uint64_t xxh64(Bytes bytes, uint64_t seed = 0);

using Sha256Digest = std::array<uint8_t, 32>;
Sha256Digest sha256(Bytes bytes);

}  // namespace zop
