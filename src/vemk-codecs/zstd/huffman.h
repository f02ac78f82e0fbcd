// Huffman-coded literals. A tree is described by a weight for each byte value: 0 if it does not occur, else one more
// for each bit that its code is shorter than the longest. The last weight is left out, since it completes the tree.
// Codes count up from zero, by weight and then by byte value.
#pragma once

#include <array>
#include <span>

#include "platform/byte_cursor.h"
#include "vemk-codecs/zstd/format.h"

namespace zop::zstd {

inline constexpr unsigned MAX_HUFFMAN_BITS = 11;
inline constexpr unsigned WEIGHTS_ACCURACY = 6;

/// A description that starts with this byte or a larger one lists its weights directly, two to a byte.
inline constexpr uint8_t DIRECT_WEIGHTS = 128;

struct HuffmanWeights {
  std::array<uint8_t, 256> values;
  size_t count = 0;

  Bytes bytes() const { return Bytes(values).first(count); }
  void push_back(uint8_t weight) { values[count++] = weight; }
};

struct HuffmanEntry {
  uint8_t length;
  uint8_t symbol;
};

/// Indexed by the next `MAX_HUFFMAN_BITS` bits of a stream.
using HuffmanTable = std::array<HuffmanEntry, size_t{1} << MAX_HUFFMAN_BITS>;

/// The weights that a tree description lists.
CodecResult<HuffmanWeights> huffman_read_weights(ByteCursor& input);

/// The number of longest codes that a code of this weight is worth.
constexpr uint32_t code_span(unsigned weight) { return (1U << weight) / 2; }

/// For each weight, the first code of that weight, padded with zeros to the length of the longest code.
std::array<uint32_t, MAX_HUFFMAN_BITS + 2> huffman_first_codes(Bytes all_weights);

CodecResult<void> huffman_read_tree(ByteCursor& input, HuffmanTable& table);

CodecResult<void> huffman_decode_stream(const HuffmanTable& table, Bytes stream, MutableBytes out);

/// Decodes a jump table and the four streams after it, each of which holds a quarter of `out`.
CodecResult<void> huffman_decode_four_streams(const HuffmanTable& table, Bytes input, MutableBytes out);

}  // namespace zop::zstd
