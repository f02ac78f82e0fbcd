// Finite state entropy. A table has 2^accuracy states, shared out among the symbols by their probabilities; each
// state gives a symbol and says how many bits to read to find the next state.
#pragma once

#include <array>
#include <span>

#include "platform/byte_cursor.h"
#include "vemk-codecs/zstd/format.h"

namespace zop::zstd {

inline constexpr unsigned MIN_FSE_ACCURACY = 5;
inline constexpr size_t MAX_FSE_STATES = 512;

/// The number of states of each symbol, adding up to the size of the table; -1 marks a rare symbol, which has one.
using Probabilities = std::span<const int16_t>;

struct FseEntry {
  uint16_t baseline;  ///< of the next state
  uint8_t bits;       ///< to read and add to it
  uint8_t symbol;
};

struct FseTable {
  unsigned accuracy;
  std::array<FseEntry, MAX_FSE_STATES> entries;

  std::span<const FseEntry> states() const { return std::span(entries).first(size_t{1} << accuracy); }
};

FseTable fse_build_table(Probabilities probabilities, unsigned accuracy);

/// The table that gives `symbol` for ever and reads no bits.
FseTable fse_single_symbol_table(uint8_t symbol);

/// Reads the probabilities of at most `symbol_count` symbols and builds their table.
CodecResult<FseTable> fse_read_description(ByteCursor& input, unsigned max_accuracy, size_t symbol_count);

/// How a description writes the next probability plus one while `remaining` states are still to be shared out: in
/// `bits` bits, or in one fewer if it is below `short_values`.
struct ProbabilityCoding {
  explicit ProbabilityCoding(uint32_t remaining)
      : bits(std::bit_width(remaining + 1)), half(1U << (bits - 1)), short_values(2 * half - 2 - remaining) {}

  unsigned bits;
  uint32_t half;
  uint32_t short_values;
};

}  // namespace zop::zstd
