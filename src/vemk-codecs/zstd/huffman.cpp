/*
 * Reads Huffman trees and decodes literals with them. The listed weights, packed or FSE-coded, are
 * completed by the implied last one and expanded into a table indexed by a fixed number of bits.
 * Each look-up then gives a symbol and the length of its code. Four streams are decoded together
 * as far as the shortest output allows, and then finished one by one. Each stream must end exactly
 * at its last bit, which exposes much corrupt input.
 */
#include "vemk-codecs/zstd/huffman.h"

#include <algorithm>
#include <numeric>

#include "platform/arithmetic.h"
#include "vemk-codecs/zstd/bits.h"
#include "vemk-codecs/zstd/fse.h"

namespace zop::zstd {
namespace {

// One place of the 256 is left for the implied weight.
constexpr size_t MAX_LISTED_WEIGHTS = 255;
// The number of symbols that one refill covers even if each has the longest code.
constexpr size_t SYMBOLS_PER_REFILL = BackwardBitReader::REFILL_BITS / MAX_HUFFMAN_BITS;

HuffmanWeights unpack_weights(Bytes packed, size_t count) {
  HuffmanWeights weights;
  // The high half of a byte comes first; with an odd count the last low half is ignored.
  for (size_t i = 0; i < count; ++i) weights.push_back(i % 2 == 0 ? packed[i / 2] >> 4 : packed[i / 2] & 15);
  return weights;
}

/// Two FSE states take turns until one of them runs out of bits; the other then gives the last weight.
CodecResult<HuffmanWeights> decode_weights(Bytes coded) {
  ByteCursor input(coded);
  const FseTable table = TRY(fse_read_description(input, WEIGHTS_ACCURACY, 256));
  if (input.at_end()) return zstd_error("Huffman weights without data");
  BackwardBitReader reader = TRY(BackwardBitReader::open(input.rest()));
  uint32_t state = reader.read(table.accuracy);
  uint32_t other_state = reader.read(table.accuracy);
  HuffmanWeights weights;
  do {
    // Leaves room for the weight pushed here and for the one after the loop.
    if (weights.count + 2 > MAX_LISTED_WEIGHTS) return zstd_error("too many Huffman weights");
    const FseEntry entry = table.entries[state];
    weights.push_back(entry.symbol);
    reader.refill();
    // The new state goes to `other_state`, and the one that was waiting is used next. When the
    // read overruns, the new state is meaningless, but `state` already holds the valid one that
    // gives the last weight.
    state = std::exchange(other_state, entry.baseline + reader.read(entry.bits));
  } while (!reader.overrun());
  weights.push_back(table.entries[state].symbol);
  return weights;
}

/// Adds the implied weight and gives the length of the longest code.
CodecResult<unsigned> complete_weights(HuffmanWeights& weights) {
  uint32_t total = 0;
  for (const uint8_t weight : weights.bytes()) {
    if (weight > MAX_HUFFMAN_BITS) return zstd_error("a Huffman weight above 11");
    total += code_span(weight);
  }
  if (total == 0) return zstd_error("a Huffman tree without symbols");
  // This picks the power of two strictly above the total, so `rest` is at least 1. Weights 4, 3,
  // 2, 0, 1 have spans 8 + 4 + 2 + 0 + 1 = 15, which gives 4 bits, a rest of 1 and an implied
  // weight of 1.
  const unsigned max_bits = std::bit_width(total);
  const uint32_t rest = (1U << max_bits) - total;
  if (!std::has_single_bit(rest)) return zstd_error("Huffman weights that do not complete a tree");
  if (max_bits > MAX_HUFFMAN_BITS) return zstd_error("Huffman codes longer than 11 bits");
  weights.push_back(std::bit_width(rest));
  return max_bits;
}

uint8_t decode_symbol(const HuffmanTable& table, BackwardBitReader& reader) {
  // The look-up takes more bits than a short code has, but only the code's own length is skipped.
  const HuffmanEntry& entry = table[reader.peek(MAX_HUFFMAN_BITS)];
  reader.skip(entry.length);
  return entry.symbol;
}

CodecResult<void> decode_to_end(const HuffmanTable& table, BackwardBitReader reader, MutableBytes out) {
  for (uint8_t& byte : out) {
    reader.refill();
    byte = decode_symbol(table, reader);
  }
  if (!reader.consumed_exactly()) return zstd_error("a Huffman stream with bits left over or missing");
  return {};
}

/// Decodes four streams side by side, so that their table look-ups overlap; gives the symbols taken from each.
size_t decode_interleaved(const HuffmanTable& table, std::array<BackwardBitReader, 4>& readers, MutableBytes out,
                          size_t segment) {
  auto [first, second, third, fourth] = readers;
  // The fourth part of the output is the shortest, so it bounds the loop for all four. The caller
  // must have checked that this does not wrap.
  const size_t shortest = out.size() - 3 * segment;
  size_t done = 0;
  for (; done + SYMBOLS_PER_REFILL <= shortest; done += SYMBOLS_PER_REFILL) {
    first.refill();
    second.refill();
    third.refill();
    fourth.refill();
    uint8_t* const next = out.data() + done;
#pragma GCC unroll 5
    for (size_t i = 0; i < SYMBOLS_PER_REFILL; ++i) {
      next[i] = decode_symbol(table, first);
      next[i + segment] = decode_symbol(table, second);
      next[i + 2 * segment] = decode_symbol(table, third);
      next[i + 3 * segment] = decode_symbol(table, fourth);
    }
  }
  readers = {first, second, third, fourth};
  return done;
}

CodecResult<std::array<Bytes, 4>> split_streams(Bytes bytes) {
  ByteCursor input(bytes);
  const std::optional<Bytes> sizes = input.take(JUMP_TABLE_SIZE);
  if (!sizes) return zstd_error("a truncated jump table");
  std::array<Bytes, 4> streams;
  for (size_t i = 0; i < 3; ++i) {
    // The table holds three 16-bit sizes; the fourth stream is whatever follows the third.
    const std::optional<Bytes> stream = input.take(load_le<uint16_t>(&(*sizes)[2 * i]));
    if (!stream) return zstd_error("a jump table past its data");
    streams[i] = *stream;
  }
  streams[3] = input.rest();
  return streams;
}

}  // namespace

CodecResult<HuffmanWeights> huffman_read_weights(ByteCursor& input) {
  const std::optional<uint8_t> header = input.read_le<uint8_t>();
  if (!header) return zstd_error("a missing Huffman tree");
  const bool is_direct = *header >= DIRECT_WEIGHTS;
  // A header of 130 lists 3 weights in 2 bytes. Below 128 this may wrap, but it is then unused.
  const size_t direct_count = size_t{*header} + 1 - DIRECT_WEIGHTS;
  const std::optional<Bytes> body = input.take(is_direct ? ceil_div(direct_count, 2) : *header);
  // An FSE-coded tree of size 0 is refused here too.
  if (!body || body->empty()) return zstd_error("a truncated Huffman tree");
  return is_direct ? unpack_weights(*body, direct_count) : decode_weights(*body);
}

std::array<uint32_t, MAX_HUFFMAN_BITS + 2> huffman_first_codes(Bytes all_weights) {
  std::array<uint32_t, MAX_HUFFMAN_BITS + 2> codes{};
  // Adding each span one place up makes the running sum at a weight cover only the smaller
  // weights. For weights 4, 3, 2, 0, 1, 1 the first codes of weights 1 to 4 are 0, 2, 4 and 8.
  for (const uint8_t weight : all_weights) codes[weight + 1] += code_span(weight);
  std::partial_sum(codes.begin(), codes.end(), codes.begin());
  return codes;
}

CodecResult<void> huffman_read_tree(ByteCursor& input, HuffmanTable& table) {
  HuffmanWeights weights = TRY(huffman_read_weights(input));
  const unsigned max_bits = TRY(complete_weights(weights));
  // Widens codes to the fixed index size. With a longest code of 4 bits the padding is 7, so a
  // code of weight 2 has 3 bits and fills 2 << 7 = 256 entries.
  const unsigned padding = MAX_HUFFMAN_BITS - max_bits;
  auto next_codes = huffman_first_codes(weights.bytes());
  for (size_t symbol = 0; symbol < weights.count; ++symbol) {
    const unsigned weight = weights.values[symbol];
    const HuffmanEntry entry{static_cast<uint8_t>(max_bits + 1 - weight), static_cast<uint8_t>(symbol)};
    // A weight of 0 has a span of 0 and fills nothing. The others fill the table without gaps,
    // because the weights complete the tree.
    std::fill_n(table.data() + (next_codes[weight] << padding), code_span(weight) << padding, entry);
    next_codes[weight] += code_span(weight);
  }
  return {};
}

CodecResult<void> huffman_decode_stream(const HuffmanTable& table, Bytes stream, MutableBytes out) {
  return decode_to_end(table, TRY(BackwardBitReader::open(stream)), out);
}

CodecResult<void> huffman_decode_four_streams(const HuffmanTable& table, Bytes input, MutableBytes out) {
  const std::array<Bytes, 4> streams = TRY(split_streams(input));
  const size_t segment = ceil_div(out.size(), 4);
  // Five literals would make segments of 2, and three of those already exceed the output.
  if (out.size() < 3 * segment) return zstd_error("too few literals for four streams");
  const auto open = [&](size_t i) { return BackwardBitReader::open(streams[i]); };
  std::array<BackwardBitReader, 4> readers{TRY(open(0)), TRY(open(1)), TRY(open(2)), TRY(open(3))};
  const size_t done = decode_interleaved(table, readers, out, segment);
  for (size_t i = 0; i < 4; ++i) {
    const MutableBytes quarter = out.subspan(i * segment, std::min(segment, out.size() - i * segment));
    // The first `done` symbols of each quarter are already written, and its reader stands just
    // after them.
    TRY(decode_to_end(table, readers[i], quarter.subspan(done)));
  }
  return {};
}

}  // namespace zop::zstd
