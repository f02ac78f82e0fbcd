/*
 * Appends the literals of a block as one repeated value, as Huffman streams or as they are. Byte
 * counts become leaves with depths, the depths become weights, and the weights give both the codes
 * and the tree description that goes before the streams. The coded form is appended on trial, with
 * its header filled in last; when it does not pay, the buffer is cut back to where it began and
 * the raw form is written.
 */
#include <algorithm>
#include <vector>

#include "platform/arithmetic.h"
#include "vemk-codecs/huffman_tree.h"
#include "vemk-codecs/zstd/block_encoder.h"
#include "vemk-codecs/zstd/fse_encoder.h"
#include "vemk-codecs/zstd/huffman.h"

namespace zop::zstd {
namespace {

// Shorter literals go out raw, even a run of one value. Coding could not pay for them, since the
// tree alone is reckoned at 70 bytes.
constexpr size_t MIN_CODED_LITERALS = 64;
constexpr size_t MIN_FOUR_STREAM_LITERALS = 1024;
constexpr size_t TYPICAL_TREE_SIZE = 70;
constexpr size_t MAX_CODED_WEIGHTS_SIZE = 126;
constexpr size_t MAX_DIRECT_WEIGHTS = 128;
constexpr size_t MAX_HEADER_SIZE = 5;

struct HuffmanCode {
  uint16_t value;
  uint16_t length;
};
using HuffmanCodes = std::array<HuffmanCode, 256>;

void write_plain_header(ByteBuffer& out, LiteralsType type, size_t size) {
  if (size < 1 << 5) return out.push_back(size << 3 | std::to_underlying(type));
  const unsigned size_format = size < 1 << 12 ? 1 : 3;
  // Size formats 1 and 3 give headers of 2 and 3 bytes, with 12 and 20 bits for the size. For 100
  // raw literals, 100 << 4 | 1 << 2 is 0x644, stored as 44 06.
  const size_t header_size = 2 + size_format / 2;
  store_short_le({out.extend(header_size), header_size}, size << 4 | size_format << 2 | std::to_underlying(type));
}

/// Neighbours are counted in separate tables, so that a run of one value does not wait on a single counter.
std::array<uint32_t, 256> count_bytes(Bytes bytes) {
  std::array<std::array<uint32_t, 256>, 4> lanes{};
  size_t i = 0;
  for (; i + 4 <= bytes.size(); i += 4) {
    for (size_t lane = 0; lane < 4; ++lane) ++lanes[lane][bytes[i + lane]];
  }
  for (; i < bytes.size(); ++i) ++lanes[0][bytes[i]];
  for (size_t value = 0; value < 256; ++value) lanes[0][value] += lanes[1][value] + lanes[2][value] + lanes[3][value];
  return lanes[0];
}

/// Gives the leaves the best depths within `MAX_HUFFMAN_BITS` by package-merge. Each list holds the leaves and the
/// pairs of the list before, lightest first; a leaf is as deep as the number of lists in which it is used.
void limit_depths(std::span<HuffmanLeaf> leaves) {
  struct Item {
    uint32_t weight;
    bool is_leaf;
  };
  std::array<std::vector<Item>, MAX_HUFFMAN_BITS> lists;
  for (const HuffmanLeaf& leaf : leaves) lists[0].push_back({leaf.count, true});
  std::vector<Item> packages;
  for (size_t level = 1; level < lists.size(); ++level) {
    const std::vector<Item>& below = lists[level - 1];
    packages.resize(below.size() / 2);
    for (size_t i = 0; i < packages.size(); ++i) packages[i] = {below[2 * i].weight + below[2 * i + 1].weight, false};
    lists[level].resize(packages.size() + leaves.size());
    // Both inputs must be sorted by weight, so the leaves have to come in with the rarest first.
    std::ranges::merge(packages, lists[0], lists[level].begin(), {}, &Item::weight, &Item::weight);
  }

  for (HuffmanLeaf& leaf : leaves) leaf.depth = 0;
  // A full code for n leaves takes the 2n - 2 lightest items of the last list. For counts 1, 1, 3
  // those are the three leaves and the pair 2; the pair then takes both 1s from the list before,
  // which gives depths 2, 2, 1.
  size_t used = 2 * (leaves.size() - 1);
  for (size_t level = lists.size(); level-- > 0;) {
    const size_t used_leaves = std::ranges::count(std::span(lists[level]).first(used), true, &Item::is_leaf);
    // Leaves keep their order in each list, so the ones used are the first ones of `leaves`.
    for (HuffmanLeaf& leaf : leaves.first(used_leaves)) ++leaf.depth;
    used = 2 * (used - used_leaves);
  }
}

unsigned max_depth(std::span<const HuffmanLeaf> leaves) {
  return std::ranges::max(leaves, {}, &HuffmanLeaf::depth).depth;
}

// Asks for a gain of more than 1/64 over raw after paying for the tree. At 7 bits a literal, 640
// literals come to 560 + 70 = 630 bytes, which is not below 640 - 10, so they stay raw.
bool is_worth_coding(std::span<const HuffmanLeaf> leaves, size_t size) {
  size_t bits = 0;
  for (const HuffmanLeaf& leaf : leaves) bits += size_t{leaf.count} * leaf.depth;
  return bits / 8 + TYPICAL_TREE_SIZE < size - size / 64;
}

// The deepest leaves get weight 1 and absent symbols stay at 0, so depths 2, 2, 1 become weights
// 1, 1, 2.
HuffmanWeights weights_of(std::span<const HuffmanLeaf> leaves, unsigned max_bits) {
  HuffmanWeights weights{};
  for (const HuffmanLeaf& leaf : leaves) {
    weights.values[leaf.symbol] = max_bits + 1 - leaf.depth;
    weights.count = std::max<size_t>(weights.count, leaf.symbol + 1);
  }
  return weights;
}

HuffmanCodes assign_codes(Bytes weights, unsigned max_bits) {
  auto next_codes = huffman_first_codes(weights);
  HuffmanCodes codes{};
  for (size_t symbol = 0; symbol < weights.size(); ++symbol) {
    const unsigned weight = weights[symbol];
    if (weight == 0) continue;
    // `next_codes` counts at the full width of `max_bits`; the shift drops the low bits that a
    // shorter code does not have. With 11 bits, weight 3 drops 2 and leaves a code of 9.
    codes[symbol].value = next_codes[weight] >> (weight - 1);
    codes[symbol].length = max_bits + 1 - weight;
    next_codes[weight] += code_span(weight);
  }
  return codes;
}

/// Even weights go through one state and odd ones through another.
void write_weight_stream(ByteBuffer& out, Bytes weights, const FseEncodeTable& table) {
  BitWriter writer(out.prepare(weights.size() + 2 + BitWriter::SLACK));
  std::array<uint32_t, 2> states{};
  // The reader starts from the end of the stream, so the weights go in backwards. The last two
  // only set up the two states and write no bits.
  for (size_t i = weights.size(); i-- > 0;) {
    uint32_t& state = states[i % 2];
    state = i + 2 >= weights.size() ? table.first_state(weights[i]) : table.encode(writer, state, weights[i]);
    writer.flush();
  }
  table.finish(writer, states[1]);
  table.finish(writer, states[0]);
  out.commit(finish_stream(writer) - out.end());
}

bool write_coded_weights(ByteBuffer& out, Bytes weights) {
  std::array<uint32_t, MAX_HUFFMAN_BITS + 1> counts{};
  for (const uint8_t weight : weights) ++counts[weight];
  // The stream of a single weight would read no bits, and so never end.
  if (counts[weights.front()] == weights.size()) return false;
  const std::vector<int16_t> probabilities = normalize_counts(counts, WEIGHTS_ACCURACY);

  ByteBuffer description;
  description.push_back(0);
  write_fse_description(description, probabilities, WEIGHTS_ACCURACY);
  write_weight_stream(description, weights, FseEncodeTable(fse_build_table(probabilities, WEIGHTS_ACCURACY)));
  if (description.size() - 1 > MAX_CODED_WEIGHTS_SIZE) return false;
  description[0] = description.size() - 1;

  // The coded form is kept only if the decoder gets the same weights back; otherwise the caller
  // tries the direct form.
  ByteCursor written(description.bytes());
  const CodecResult<HuffmanWeights> read_back = huffman_read_weights(written);
  if (!read_back || !std::ranges::equal(read_back->bytes(), weights)) return false;
  out.append(description.bytes());
  return true;
}

bool write_direct_weights(ByteBuffer& out, Bytes weights) {
  if (weights.size() > MAX_DIRECT_WEIGHTS) return false;
  out.push_back(DIRECT_WEIGHTS + weights.size() - 1);
  for (size_t i = 0; i < weights.size(); i += 2) {
    out.push_back(weights[i] << 4 | (i + 1 < weights.size() ? weights[i + 1] : 0));
  }
  return true;
}

/// Gives the size of the stream.
size_t huffman_encode_stream(ByteBuffer& out, const HuffmanCodes& codes, Bytes literals) {
  constexpr size_t SYMBOLS_PER_FLUSH = 5;
  BitWriter writer(out.prepare(literals.size() * MAX_HUFFMAN_BITS / 8 + 1 + BitWriter::SLACK));
  size_t left = literals.size();
  const auto add_symbols = [&](size_t count) {
    for (size_t i = 0; i < count; ++i) {
      const HuffmanCode& code = codes[literals[--left]];
      writer.add(code.value, code.length);
    }
    writer.flush();
  };
  while (left >= SYMBOLS_PER_FLUSH) add_symbols(SYMBOLS_PER_FLUSH);
  add_symbols(left);
  const size_t size = finish_stream(writer) - out.end();
  out.commit(size);
  return size;
}

void huffman_encode_four_streams(ByteBuffer& out, const HuffmanCodes& codes, Bytes literals) {
  const size_t jump_table = out.size();
  out.extend(JUMP_TABLE_SIZE);
  const size_t segment = ceil_div(literals.size(), 4);
  for (size_t i = 0; i < 4; ++i) {
    const size_t size = huffman_encode_stream(out, codes, piece_of(literals, i * segment, segment));
    // The fourth size is not stored, as it follows from the size of the whole payload.
    if (i < 3) store_le<uint16_t>(&out[jump_table + 2 * i], size);
  }
}

/// False if the literals are better left raw; the caller then drops what was appended.
bool write_coded_literals(ByteBuffer& out, Bytes literals, std::span<HuffmanLeaf> leaves) {
  if (max_depth(leaves) > MAX_HUFFMAN_BITS) limit_depths(leaves);
  if (!is_worth_coding(leaves, literals.size())) return false;
  const unsigned max_bits = max_depth(leaves);
  const HuffmanWeights weights = weights_of(leaves, max_bits);
  const HuffmanCodes codes = assign_codes(weights.bytes(), max_bits);

  const unsigned size_format = literals.size() < MIN_FOUR_STREAM_LITERALS ? 0 : literals.size() < 1 << 14 ? 2 : 3;
  const size_t header_size = coded_literals_header_size(size_format);
  const size_t start = out.size();
  out.extend(header_size);
  // The weight of the last symbol is left out, as the reader works it out from the others. At
  // least two symbols occur here, so the list is not empty.
  const Bytes listed = weights.bytes().first(weights.count - 1);
  if (!write_coded_weights(out, listed) && !write_direct_weights(out, listed)) return false;
  if (size_format == 0) {
    huffman_encode_stream(out, codes, literals);
  } else {
    huffman_encode_four_streams(out, codes, literals);
  }

  const uint64_t payload_size = out.size() - start - header_size;
  if (payload_size + MAX_HEADER_SIZE >= literals.size()) return false;
  // The literal count takes the low bits. With 10 bits for each size, 1000 literals and a payload
  // of 600 give 600 << 10 | 1000 = 615400.
  const uint64_t sizes = payload_size << coded_literals_size_bits(size_format) | literals.size();
  store_short_le({&out[start], header_size},
                 sizes << 4 | size_format << 2 | std::to_underlying(LiteralsType::Compressed));
  return true;
}

}  // namespace

void write_literals_section(ByteBuffer& out, Bytes literals) {
  if (literals.size() >= MIN_CODED_LITERALS) {
    std::vector<HuffmanLeaf> leaves = huffman_leaves(count_bytes(literals));
    // A single value has to be caught here, since the Huffman code needs at least two leaves.
    if (leaves.size() == 1) {
      write_plain_header(out, LiteralsType::Rle, literals.size());
      return out.push_back(literals.front());
    }
    const size_t start = out.size();
    if (write_coded_literals(out, literals, leaves)) return;
    out.resize(start);
  }
  write_plain_header(out, LiteralsType::Raw, literals.size());
  out.append(literals);
}

}  // namespace zop::zstd
