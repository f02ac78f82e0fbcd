#pragma once

#include <vector>

#include "vemk-codecs/bit_writer.h"
#include "vemk-codecs/deflate/format.h"

namespace zop::deflate {

/// Huffman code lengths of at most `max_bits`; 0 for a symbol that does not occur.
std::vector<uint8_t> build_code_lengths(std::span<const uint32_t> counts, unsigned max_bits);

constexpr unsigned distance_code(size_t distance) {
  const auto offset = static_cast<uint32_t>(distance - 1);
  const auto extra_bits = static_cast<unsigned>(std::bit_width(offset | 2)) - 2;
  return 2 * extra_bits + (offset >> extra_bits);
}

/// Gathers literals and matches, and writes them as blocks of whichever type is the shortest.
class BlockWriter {
 public:
  /// A block should be flushed once it has this many symbols; there is room for `SPARE_SYMBOLS` more.
  static constexpr size_t FULL_SYMBOLS = 16000;
  static constexpr size_t SPARE_SYMBOLS = 64;

  /// The room that writing `size` bytes can take: no block is longer than its stored form.
  static size_t output_bound(size_t size) { return size + size / KIB + 32 + BitWriter::SLACK; }

  explicit BlockWriter(uint8_t* out) : bits_(out) {}

  void add_literal(uint8_t byte) {
    symbols_[symbol_count_++] = {.value = byte, .distance_code = NO_DISTANCE};
    ++value_counts_[byte];
  }

  void add_match(size_t length, size_t distance) {
    const auto value = static_cast<uint32_t>(FIRST_LENGTH_VALUE + length - MIN_MATCH);
    const unsigned code = distance_code(distance);
    symbols_[symbol_count_++] = {value, code, static_cast<uint32_t>(distance - DISTANCE_RANGES[code].base)};
    ++value_counts_[value];
    ++distance_counts_[code];
  }

  bool full() const { return symbol_count_ >= FULL_SYMBOLS; }

  /// Writes the gathered symbols, which stand for `bytes`, as one block.
  void flush_block(Bytes bytes, bool final);

  /// With no bytes, and not `final`, this writes a marker.
  void write_stored_blocks(Bytes bytes, bool final);

  /// Gives the end of the output.
  uint8_t* finish() { return bits_.align(); }

 private:
  // Literals and matches have one form, so that writing them takes no branch.
  struct Symbol {
    uint32_t value : 9;  ///< a byte, or `FIRST_LENGTH_VALUE` for the shortest match and so on
    uint32_t distance_code : 7;
    uint32_t distance_extra : 16;
  };
  static constexpr size_t FIRST_LENGTH_VALUE = 256;
  static constexpr size_t VALUES = 512;
  static constexpr uint32_t NO_DISTANCE = DISTANCE_SYMBOLS;

  void write_block_header(BlockType type, bool final);
  void write_block_symbols(Bytes literal_lengths, Bytes distance_lengths);

  BitWriter bits_;
  size_t symbol_count_ = 0;
  std::array<uint32_t, VALUES> value_counts_{};
  std::array<uint32_t, DISTANCE_SYMBOLS> distance_counts_{};
  std::array<Symbol, FULL_SYMBOLS + SPARE_SYMBOLS> symbols_;
};

}  // namespace zop::deflate
