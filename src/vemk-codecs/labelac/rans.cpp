/*
 * Writes and reads the numbers of the header and the rANS section, which holds a lane count, the
 * states of the lanes and then 16-bit words. Symbols go to the lanes in turn, and the encoder
 * works from the last to the first because rANS gives them back in reverse. read_lanes takes the
 * states and hands the cursor on to the decoder for the words.
 */
#include "vemk-codecs/labelac/rans.h"

#include <fmt/core.h>

#include <algorithm>
#include <ranges>

namespace zop::labelac {
namespace {

constexpr size_t MAX_WRITTEN_LANES = 256;

}  // namespace

void write_label_varint(ByteBuffer& out, uint64_t value) {
  // The low seven bits go first: 300 gives 0xAC, 0x02.
  for (; value >= 0x80; value >>= 7) out.push_back(static_cast<uint8_t>(value | 0x80));
  out.push_back(static_cast<uint8_t>(value));
}

CodecResult<uint64_t> read_label_varint(ByteCursor& cursor) {
  uint64_t value = 0;
  for (unsigned shift = 0; shift < 64; shift += 7) {
    const std::optional<uint8_t> byte = cursor.read_le<uint8_t>();
    if (!byte) return codec_error("labelac: the header ends early");
    value |= uint64_t{*byte & 0x7Fu} << shift;
    if (*byte < 0x80) return value;
  }
  return codec_error("labelac: a malformed number in the header");
}

void rans_encode(std::span<const Interval> intervals, unsigned lane_shift, ByteBuffer& out) {
  std::vector<uint32_t> states(std::clamp<size_t>(intervals.size() >> lane_shift, 1, MAX_WRITTEN_LANES), SLOTS);
  std::vector<uint16_t> words;
  // Starts just past the lane of the last symbol, as the loop steps back first.
  size_t lane = intervals.size() % states.size();
  for (const auto [frequency, start] : std::views::reverse(intervals)) {
    lane = (lane == 0 ? states.size() : lane) - 1;
    uint32_t& state = states[lane];
    // States stay from 2^16 to below 2^32. Putting out a word first keeps the new state below the
    // upper end, and one word is always enough.
    if (state / SLOTS >= frequency) {
      words.push_back(static_cast<uint16_t>(state));
      state /= SLOTS;
    }
    state = state / frequency * SLOTS + state % frequency + start;
  }
  write_label_varint(out, states.size());
  for (const uint32_t state : states) out.append_le(state);
  // The words were made from the last symbol to the first, so they are turned round for reading
  // forwards.
  for (const uint16_t word : std::views::reverse(words)) out.append_le(word);
}

CodecResult<RansDecoder> RansDecoder::read_lanes(ByteCursor cursor, size_t max_lanes, std::string_view codec) {
  const uint64_t lanes = TRY(read_label_varint(cursor));
  // This bounds the allocation by the bytes at hand and lets take() succeed.
  if (lanes == 0 || lanes > std::min(max_lanes, cursor.remaining() / sizeof(uint32_t))) {
    return codec_error(fmt::format("{}: a malformed lane count", codec));
  }
  std::vector<uint32_t> states(lanes);
  copy_bytes(states.data(), *cursor.take(lanes * sizeof(uint32_t)));
  return RansDecoder(std::move(states), cursor, codec);
}

std::unexpected<CodecError> RansDecoder::out_of_words() const {
  return codec_error(fmt::format("{}: the data ends early", codec_));
}

}  // namespace zop::labelac
