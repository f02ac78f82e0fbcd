// The two sections of a compressed block. Each block stands alone: no tree or table is carried over to the next.
#pragma once

#include <span>

#include "platform/byte_buffer.h"
#include "vemk-codecs/zstd/format.h"

namespace zop::zstd {

struct Sequence {
  uint32_t literal_length;
  uint32_t match_length;
  uint32_t offset_value;  ///< as `RepeatOffsets` encodes it
};

/// Appends the literals Huffman-coded if that pays, else raw or as one repeated byte.
void write_literals_section(ByteBuffer& out, Bytes literals);

/// Appends the sequences, whose offsets must be below 16 MiB.
void write_sequences_section(ByteBuffer& out, std::span<const Sequence> sequences);

}  // namespace zop::zstd
