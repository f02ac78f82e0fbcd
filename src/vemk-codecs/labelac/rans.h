// The section that holds the coded symbols of a label stream:
//     lane count     a number; symbol i belongs to lane i modulo this
//     states         4 bytes for each lane, little-endian
//     words          2 bytes each, little-endian, in the order in which the decoder needs them
#pragma once

#include "platform/byte_buffer.h"
#include "platform/byte_cursor.h"
#include "vemk-codecs/error.h"
#include "vemk-codecs/labelac/model.h"

namespace zop::labelac {

void write_label_varint(ByteBuffer& out, uint64_t value);
CodecResult<uint64_t> read_label_varint(ByteCursor& cursor);

/// Appends the section for symbols with these intervals, with a lane for every 2^`lane_shift` of them.
void rans_encode(std::span<const Interval> intervals, unsigned lane_shift, ByteBuffer& out);

class RansDecoder {
 public:
  /// `codec` is the name with which messages begin.
  static CodecResult<RansDecoder> read_lanes(ByteCursor cursor, size_t max_lanes, std::string_view codec);

  /// False when the words have run out.
  bool decode_symbol(const Row& row, Symbol& symbol) {
    uint32_t& state = states_[lane_];
    lane_ = lane_ + 1 == states_.size() ? 0 : lane_ + 1;
    const auto slot = static_cast<uint16_t>(state);
    const Found found = row.find_symbol(slot);
    symbol = found.symbol;
    state = found.interval.frequency * (state / SLOTS) + slot - found.interval.start;
    if (state >= SLOTS) return true;
    const std::optional<uint16_t> word = words_.read_le<uint16_t>();
    state = state * SLOTS + word.value_or(0);
    return word.has_value();
  }

  std::unexpected<CodecError> out_of_words() const;

 private:
  RansDecoder(std::vector<uint32_t> states, ByteCursor words, std::string_view codec)
      : states_(std::move(states)), words_(words), codec_(codec) {}

  std::vector<uint32_t> states_;
  size_t lane_ = 0;
  ByteCursor words_;
  std::string_view codec_;
};

}  // namespace zop::labelac
