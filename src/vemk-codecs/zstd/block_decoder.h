#pragma once

#include <array>

#include "platform/byte_buffer.h"
#include "platform/byte_cursor.h"
#include "vemk-codecs/zstd/fse.h"
#include "vemk-codecs/zstd/huffman.h"

namespace zop::zstd {

/// An FSE table whose symbols have been replaced by what they mean for a field of a sequence.
struct SequenceTable {
  struct Entry {
    uint32_t value_base;
    uint16_t state_base;
    uint8_t state_bits;
    uint8_t extra_bits;
  };

  bool present = false;
  unsigned accuracy;
  std::array<Entry, MAX_FSE_STATES> entries;
};

/// Decodes the compressed blocks of one frame, which may reuse each other's tables and offsets.
class BlockDecoder {
 public:
  /// Decodes `block` into `room`, which `history` bytes of the frame precede, and gives the size of its content. Any
  /// byte of `room` may be overwritten.
  CodecResult<size_t> decode(Bytes block, MutableBytes room, size_t history);

 private:
  class Writer;

  CodecResult<Bytes> read_literals(ByteCursor& input);
  CodecResult<Bytes> read_plain_literals(ByteCursor& input, LiteralsType type, unsigned size_format);
  CodecResult<Bytes> read_coded_literals(ByteCursor& input, LiteralsType type, unsigned size_format);
  MutableBytes literal_buffer(size_t size);
  CodecResult<void> read_sequence_tables(ByteCursor& input);
  CodecResult<size_t> run_sequences(Bytes stream, size_t count, Writer writer);

  ByteBuffer literals_;
  bool has_huffman_table_ = false;
  HuffmanTable huffman_table_;
  SequenceTable literal_lengths_;
  SequenceTable offsets_;
  SequenceTable match_lengths_;
  RepeatOffsets repeats_;
};

}  // namespace zop::zstd
