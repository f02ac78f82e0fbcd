/*
 * Writes each block in the form that takes the fewest bits. `flush_block` turns the counts
 * gathered by `add_literal` and `add_match` into code lengths, prices the stored, fixed and
 * dynamic forms, writes one of them and clears the counts. `DynamicHeader` must be built before
 * that choice, since its own size is part of the price. Both Huffman forms go through
 * `write_block_symbols` and differ there only in their lengths.
 */
#include "vemk-codecs/deflate/block_writer.h"

#include <ranges>

#include "vemk-codecs/huffman_tree.h"

namespace zop::deflate {
namespace {

constexpr size_t MAX_STORED_BYTES = 65535;
// A header gives each of these lengths in 3 bits, so 7 is the longest it can express.
constexpr unsigned MAX_CODE_LENGTH_BITS = 7;

/// For each match length, the index of its range.
constexpr auto LENGTH_CODES = [] {
  std::array<uint8_t, MAX_MATCH + 1> codes{};
  for (size_t code = 0; code < LENGTH_RANGES.size(); ++code) {
    // Each range fills up to the end and later ones overwrite it, so length 258 passes through
    // index 27 and ends with its own, 28.
    std::fill(codes.begin() + LENGTH_RANGES[code].base, codes.end(), static_cast<uint8_t>(code));
  }
  return codes;
}();

/// Bits as they go into the stream.
struct Code {
  uint32_t bits = 0;
  uint32_t length = 0;

  // The stream fills from the least significant bit, so the extra bits go above the code. `extra`
  // must fit in `extra_bits`.
  Code followed_by(uint32_t extra, unsigned extra_bits) const { return {bits | extra << length, length + extra_bits}; }
};

// Codes of one length are consecutive numbers in symbol order. Lengths {2, 1, 2} give next[1] = 0
// and next[2] = (0 + 1) << 1 = 2, hence the codes 10, 0 and 11 before their bits are reversed.
std::vector<Code> canonical_codes(Bytes lengths) {
  std::array<uint32_t, MAX_CODE_BITS + 1> counts{};
  for (const uint8_t length : lengths) ++counts[length];
  std::array<uint32_t, MAX_CODE_BITS + 1> next{};
  for (size_t length = 1; length < MAX_CODE_BITS; ++length) next[length + 1] = (next[length] + counts[length]) << 1;
  std::vector<Code> codes;
  codes.reserve(lengths.size());
  // A length of 0 yields an empty code, because `reversed_code` then shifts all 16 bits out.
  for (const uint8_t length : lengths) codes.push_back({reversed_code(next[length]++, length), length});
  return codes;
}

size_t coded_bits(std::span<const uint32_t> counts, Bytes lengths) {
  size_t bits = 0;
  for (size_t symbol = 0; symbol < counts.size(); ++symbol) bits += size_t{counts[symbol]} * lengths[symbol];
  return bits;
}

size_t extra_bits(std::span<const uint32_t> counts, std::span<const ValueRange> ranges) {
  size_t bits = 0;
  for (size_t symbol = 0; symbol < counts.size(); ++symbol) bits += size_t{counts[symbol]} * ranges[symbol].extra_bits;
  return bits;
}

// `min_size` is the least that the header's count field can express, so a block without matches
// still sends one distance length of 0.
Bytes without_trailing_zeros(Bytes lengths, size_t min_size) {
  while (lengths.size() > min_size && lengths.back() == 0) lengths = lengths.first(lengths.size() - 1);
  return lengths;
}

/// The description of its two codes with which a dynamic block begins.
class DynamicHeader {
 public:
  DynamicHeader(Bytes literal_lengths, Bytes distance_lengths) {
    literal_lengths = without_trailing_zeros(literal_lengths, FIRST_LENGTH_SYMBOL);
    distance_lengths = without_trailing_zeros(distance_lengths, 1);
    literal_count_ = literal_lengths.size();
    distance_count_ = distance_lengths.size();
    // Both lists are encoded as one sequence, so a run may cross from the literal lengths into the
    // distance lengths.
    std::array<uint8_t, LITERAL_LENGTH_SYMBOLS + DISTANCE_SYMBOLS> both;
    std::ranges::copy(distance_lengths, std::ranges::copy(literal_lengths, both.begin()).out);
    for (Bytes rest(both.data(), literal_count_ + distance_count_); !rest.empty();) rest = rest.subspan(add_run(rest));

    lengths_ = build_code_lengths(counts_, MAX_CODE_LENGTH_BITS);
    while (order_.size() > MIN_CODE_LENGTH_SYMBOLS && lengths_[order_.back()] == 0) {
      order_ = order_.first(order_.size() - 1);
    }
  }

  size_t size_in_bits() const {
    // These terms mirror `write` field by field and must change with it, or `flush_block` compares
    // wrong sizes.
    size_t bits = 5 + 5 + 4 + 3 * order_.size() + coded_bits(counts_, lengths_);
    for (const Run run : runs_) bits += run_range(run.symbol).extra_bits;
    return bits;
  }

  void write(BitWriter& bits) const {
    bits.write(literal_count_ - FIRST_LENGTH_SYMBOL, 5);
    bits.write(distance_count_ - 1, 5);
    bits.write(order_.size() - MIN_CODE_LENGTH_SYMBOLS, 4);
    for (const uint8_t symbol : order_) bits.write(lengths_[symbol], 3);
    const std::vector<Code> codes = canonical_codes(lengths_);
    for (const Run run : runs_) {
      const Code code = codes[run.symbol].followed_by(run.extra, run_range(run.symbol).extra_bits);
      bits.write(code.bits, code.length);
    }
  }

 private:
  struct Run {
    uint8_t symbol;
    uint8_t extra;
  };

  /// Describes some of the equal lengths at the front of `lengths`; gives how many.
  size_t add_run(Bytes lengths) {
    // Ten lengths of 8 become an 8, a repeat of 6 and three single 8s, since a repeat needs at
    // least 3 after the length it copies. Twenty zeros become one MANY_ZEROS with 9 as its extra.
    const uint8_t length = lengths[0];
    size_t equal = 1;
    while (equal < lengths.size() && lengths[equal] == length) ++equal;
    if (length == 0 && equal >= run_range(MANY_ZEROS).base) return add_symbol(MANY_ZEROS, equal);
    if (length == 0 && equal >= run_range(FEW_ZEROS).base) return add_symbol(FEW_ZEROS, equal);
    add_symbol(length, 1);
    return equal > run_range(REPEAT_PREVIOUS).base ? 1 + add_symbol(REPEAT_PREVIOUS, equal - 1) : 1;
  }

  /// Lets `symbol` stand for as many of `count` lengths as it can; gives how many.
  size_t add_symbol(uint8_t symbol, size_t count) {
    // `count` must be at least `range.base`, or the subtraction wraps. Of 200 zeros, MANY_ZEROS
    // takes 11 + min(189, 127) = 138, and the other 62 are left to the next `add_run`.
    const ValueRange range = run_range(symbol);
    const size_t extra = std::min(count - range.base, (size_t{1} << range.extra_bits) - 1);
    runs_.push_back({symbol, static_cast<uint8_t>(extra)});
    ++counts_[symbol];
    return range.base + extra;
  }

  size_t literal_count_;
  size_t distance_count_;
  std::vector<Run> runs_;
  std::array<uint32_t, CODE_LENGTH_SYMBOLS> counts_{};
  std::vector<uint8_t> lengths_;
  Bytes order_ = CODE_LENGTH_ORDER;
};

}  // namespace

std::vector<uint8_t> build_code_lengths(std::span<const uint32_t> counts, unsigned max_bits) {
  std::vector<HuffmanLeaf> leaves = huffman_leaves(counts);
  // A leaf of depth d takes 2^(max_bits - d) units, and a prefix code exists only if the sum fits
  // this space. With max_bits 3, depths 5, 5, 4, 3, 2, 1 are cut to 3, 3, 3, 3, 2, 1 and take 10
  // of 8 units. Deepening the last two to 3 and 2 leaves 7 taken; the pass back then lifts the 3
  // to 2 and fills all 8.
  const size_t code_space = size_t{1} << max_bits;
  size_t taken = 0;
  for (HuffmanLeaf& leaf : leaves) {
    leaf.depth = std::min(leaf.depth, static_cast<uint16_t>(max_bits));
    taken += code_space >> leaf.depth;
  }
  // Cutting deep leaves overdraws the code space: the rarest symbols pay, and the commonest get what is left over.
  for (HuffmanLeaf& leaf : leaves) {
    while (taken > code_space && leaf.depth < max_bits) taken -= code_space >> ++leaf.depth;
  }
  std::vector<uint8_t> lengths(counts.size());
  // No leaf is lifted above depth 1, as a length of 0 would mean an absent symbol.
  for (HuffmanLeaf& leaf : std::views::reverse(leaves)) {
    while (leaf.depth > 1 && taken + (code_space >> leaf.depth) <= code_space) taken += code_space >> leaf.depth--;
    lengths[leaf.symbol] = static_cast<uint8_t>(leaf.depth);
  }
  return lengths;
}

void BlockWriter::flush_block(Bytes bytes, bool final) {
  std::array<uint32_t, LITERAL_LENGTH_SYMBOLS> counts{};
  std::copy_n(value_counts_.begin(), FIRST_LENGTH_VALUE, counts.begin());
  counts[END_OF_BLOCK] = 1;
  for (size_t length = MIN_MATCH; length <= MAX_MATCH; ++length) {
    counts[FIRST_LENGTH_SYMBOL + LENGTH_CODES[length]] += value_counts_[FIRST_LENGTH_VALUE + length - MIN_MATCH];
  }
  const std::vector<uint8_t> literal_lengths = build_code_lengths(counts, MAX_CODE_BITS);
  const std::vector<uint8_t> distance_lengths = build_code_lengths(distance_counts_, MAX_CODE_BITS);
  const DynamicHeader header(literal_lengths, distance_lengths);

  const size_t common_bits = 3 + extra_bits(std::span(counts).subspan(FIRST_LENGTH_SYMBOL), LENGTH_RANGES) +
                             extra_bits(distance_counts_, DISTANCE_RANGES);
  const size_t dynamic_bits = common_bits + header.size_in_bits() + coded_bits(counts, literal_lengths) +
                              coded_bits(distance_counts_, distance_lengths);
  const size_t fixed_bits =
      common_bits + coded_bits(counts, FIXED_LITERAL_LENGTHS) + coded_bits(distance_counts_, FIXED_DISTANCE_LENGTHS);
  // An upper bound: 3 header bits, up to 7 of padding and 32 for the length and its complement
  // make 42. A further block starts on a byte boundary, so it takes 3 + 5 + 32 = 40.
  const size_t stored_bits = 42 + 8 * bytes.size() + 40 * (bytes.size() / MAX_STORED_BYTES);

  if (stored_bits <= std::min(fixed_bits, dynamic_bits)) {
    write_stored_blocks(bytes, final);
  } else if (fixed_bits <= dynamic_bits) {
    write_block_header(BlockType::Fixed, final);
    write_block_symbols(FIXED_LITERAL_LENGTHS, FIXED_DISTANCE_LENGTHS);
  } else {
    write_block_header(BlockType::Dynamic, final);
    header.write(bits_);
    write_block_symbols(literal_lengths, distance_lengths);
  }
  symbol_count_ = 0;
  value_counts_ = {};
  distance_counts_ = {};
}

void BlockWriter::write_stored_blocks(Bytes bytes, bool final) {
  // The test comes last so that empty input still writes one block, the marker. 70000 bytes give
  // pieces of 65535 and 4465.
  do {
    const Bytes piece = piece_of(bytes, 0, MAX_STORED_BYTES);
    bytes = bytes.subspan(piece.size());
    write_block_header(BlockType::Stored, final && bytes.empty());
    bits_.align();
    bits_.write(piece.size(), 16);
    bits_.write(piece.size() ^ 0xFFFF, 16);
    bits_.write_aligned(piece);
  } while (!bytes.empty());
}

void BlockWriter::write_block_header(BlockType type, bool final) {
  bits_.write(final, 1);
  bits_.write(static_cast<uint64_t>(type), 2);
}

void BlockWriter::write_block_symbols(Bytes literal_lengths, Bytes distance_lengths) {
  const std::vector<Code> literal_codes = canonical_codes(literal_lengths);
  // Indexed by `Symbol::value`, with a length's extra bits already joined on. Length 20 is in the
  // range from 19 with 2 extra bits, so its entry is the code of symbol 269 followed by 1.
  std::array<Code, VALUES> value_codes;
  std::copy_n(literal_codes.begin(), FIRST_LENGTH_VALUE, value_codes.begin());
  for (uint32_t length = MIN_MATCH; length <= MAX_MATCH; ++length) {
    const ValueRange range = LENGTH_RANGES[LENGTH_CODES[length]];
    value_codes[FIRST_LENGTH_VALUE + length - MIN_MATCH] =
        literal_codes[FIRST_LENGTH_SYMBOL + LENGTH_CODES[length]].followed_by(length - range.base, range.extra_bits);
  }
  // The added slot is for `NO_DISTANCE`: it stays an empty code without extra bits, so a literal
  // writes nothing for its distance.
  std::array<Code, DISTANCE_SYMBOLS + 1> distance_codes;
  std::ranges::copy(canonical_codes(distance_lengths), distance_codes.begin());
  std::array<uint8_t, DISTANCE_SYMBOLS + 1> distance_extra_bits{};
  std::ranges::transform(DISTANCE_RANGES, distance_extra_bits.begin(), &ValueRange::extra_bits);

  BitWriter bits = bits_;  // a local copy can stay in registers
  for (const Symbol symbol : std::span(symbols_).first(symbol_count_)) {
    const Code value = value_codes[symbol.value];
    const Code distance = distance_codes[symbol.distance_code].followed_by(symbol.distance_extra,
                                                                           distance_extra_bits[symbol.distance_code]);
    // This can reach 15 + 5 + 15 + 13 = 48 bits, which is why the distance is widened before the
    // shift.
    bits.write(value.bits | uint64_t{distance.bits} << value.length, value.length + distance.length);
  }
  bits.write(literal_codes[END_OF_BLOCK].bits, literal_codes[END_OF_BLOCK].length);
  bits_ = bits;
}

}  // namespace zop::deflate
