// The writing side of finite state entropy. Symbols are encoded from last to first, since the stream is read backward.
#pragma once

#include <array>
#include <span>
#include <vector>

#include "platform/byte_buffer.h"
#include "vemk-codecs/bit_writer.h"
#include "vemk-codecs/zstd/fse.h"

namespace zop::zstd {

/// Probabilities in proportion to `counts`, up to the last symbol that occurs; every symbol that occurs gets a state.
std::vector<int16_t> normalize_counts(std::span<const uint32_t> counts, unsigned accuracy);

void write_fse_description(ByteBuffer& out, Probabilities probabilities, unsigned accuracy);

/// Closes a stream that will be read backward, and gives its end.
inline uint8_t* finish_stream(BitWriter& writer) {
  writer.add(1, 1);
  return writer.align();
}

/// A decoding table turned round. A state here is the decoder's plus the size of the table.
class FseEncodeTable {
 public:
  explicit FseEncodeTable(const FseTable& table);

  /// The state in which to begin with the last symbol; of that symbol's states it reads the most bits.
  uint32_t first_state(uint8_t symbol) const { return states_[symbols_[symbol].first]; }

  /// Gives the state of `symbol` that leads to `state`, and adds the bits that lead there.
  uint32_t encode(BitWriter& writer, uint32_t state, uint8_t symbol) const {
    const Symbol& entry = symbols_[symbol];
    const unsigned bits = entry.max_bits - (state < entry.max_bits_from);
    writer.add(state & ((1U << bits) - 1), bits);
    return states_[(state >> bits) - entry.count + entry.first];
  }

  /// Adds the state in which the decoder starts.
  void finish(BitWriter& writer, uint32_t state) const { writer.add(state - (1U << accuracy_), accuracy_); }

 private:
  struct Symbol {
    uint16_t first;  ///< of its run in `states_`
    uint16_t count;
    uint16_t max_bits;
    uint16_t max_bits_from;  ///< lower states take one bit fewer
  };

  unsigned accuracy_;
  std::array<Symbol, MAX_FIELD_CODES> symbols_{};
  std::array<uint16_t, MAX_FSE_STATES> states_;
};

}  // namespace zop::zstd
