/*
 * Decodes LZMA symbols into the output buffer through `fill`, the one loop behind both ways in. A
 * flag tells a literal from a copy; `decode_copy` leaves the copy's distance in `history.reps[0]`,
 * and `fill` checks it before it copies. Model and history stay in the `Decoder` from call to
 * call, while each call from outside starts a range decoder of its own. `decode_stream` fills in
 * steps until a marker or its limit; `decode_chunk` fills once and takes only an exact fit.
 */
#include "lzma/decoder.h"

#include "platform/arithmetic.h"
#include "platform/match.h"

namespace zop::lzma {
namespace {

/// A stream's output grows by this much at a time, so that memory follows the data and not the size that they declare.
constexpr size_t GROWTH_STEP = 64 * KIB;

/// `match_byte` picks the trees until the first bit that differs from it; `agreeing` then drops to 0, the plain tree.
[[gnu::always_inline]] inline uint32_t decode_matched_literal(RangeDecoder& input, LiteralModel& model,
                                                              uint32_t match_byte) {
  // The model holds three trees, at 0, 0x100 and 0x200. While the bits agree, the index is 0x100 +
  // node for a match bit of 0 and 0x200 + node for 1.
  uint32_t agreeing = 0x100;
  uint32_t node = 1;
#pragma GCC unroll 8
  for (int i = 0; i < 8; ++i) {
    match_byte <<= 1;
    const uint32_t match_bit = match_byte & agreeing;
    const uint32_t bit = input.decode_bit(model[agreeing + match_bit + node]);
    node = 2 * node + bit;
    // Keeps 0x100 only if `bit` equals the match bit. With a match bit of 1 and a `bit` of 0, the
    // mask is 0xFFFFFEFF, and `agreeing` falls to 0 for good.
    agreeing &= match_bit ^ (bit - 1);
  }
  return node - 0x100;
}

// Low and mid give 8 lengths each, by position state; high gives 256 more from one tree for all
// states.
[[gnu::always_inline]] inline uint32_t decode_length(RangeDecoder& input, LengthModel& model, uint32_t position_state) {
  if (!input.decode_flag(model.beyond_low)) return MIN_MATCH + input.decode_tree<3>(model.low[position_state].data());
  if (!input.decode_flag(model.beyond_mid)) {
    return LengthModel::FIRST_MID + input.decode_tree<3>(model.mid[position_state].data());
  }
  return LengthModel::FIRST_HIGH + input.decode_tree<8>(model.high.data());
}

[[gnu::always_inline]] inline uint32_t decode_offset(RangeDecoder& input, Model& model, uint32_t length) {
  const uint32_t slot = input.decode_tree<SLOT_BITS>(model.slots[length_state(length)].data());
  if (slot < FIRST_FOOTER_SLOT) return slot;
  const uint32_t base = slot_base(slot);
  if (slot < FIRST_FAR_SLOT) return base + input.decode_reverse_tree(&model.footers[base], footer_bits(slot));
  // The upper footer bits come without a model and the lowest from the align tree. Slot 14 has
  // base 128 and 6 footer bits: 3 from the 2 direct bits and 5 from the tree give 128 + 48 + 5 =
  // 181.
  const uint32_t middle = input.decode_direct_bits(footer_bits(slot) - ALIGN_BITS);
  return base + (middle << ALIGN_BITS) + input.decode_reverse_tree(model.align.data(), ALIGN_BITS);
}

/// Decodes any symbol but a literal; gives its length and leaves its distance, 0 for the end marker, as the latest.
[[gnu::always_inline]] inline uint32_t decode_copy(RangeDecoder& input, Model& model, History& history,
                                                   uint32_t position_state) {
  KindModel& kind = model.kinds[history.state.index()];
  if (!input.decode_flag(kind.is_rep)) {
    const uint32_t length = decode_length(input, model.match_length, position_state);
    // The end marker's offset has all 32 bits set, so that adding 1 wraps to distance 0.
    history.add_match(decode_offset(input, model, length) + 1);
    return length;
  }
  if (input.decode_flag(kind.beyond_rep0)) {
    history.add_rep(!input.decode_flag(kind.beyond_rep1) ? 1 : !input.decode_flag(kind.beyond_rep2) ? 2 : 3);
  } else if (input.decode_flag(kind.is_long_rep0[position_state])) {
    history.add_rep(0);
  } else {
    history.add_short_rep();
    return 1;
  }
  return decode_length(input, model.rep_length, position_state);
}

}  // namespace

/// Decodes whole symbols until `size` bytes are added; the last match may add more.
Decoder::Stop Decoder::fill(RangeDecoder& input, ByteBuffer& out, size_t dictionary_start, size_t size) {
  // The last symbol starts before `end` but can run up to MAX_MATCH - 1 bytes past it, and the
  // wide copy can write further still. The pointer below is taken after this, as making room may
  // move the buffer.
  out.prepare(size + MAX_MATCH + WIDE_COPY_SLACK);
  uint8_t* const dictionary = out.data() + dictionary_start;
  size_t position = out.size() - dictionary_start;
  const size_t end = position + size;

  // Copies that the output's bytes cannot alias.
  RangeDecoder bits = input;
  History history = history_;
  const Properties properties = model_.properties;

  Stop stop = Stop::Filled;
  while (position < end && !bits.overran()) {
    const uint32_t position_state = properties.position_state(position);
    if (!bits.decode_flag(model_.kinds[history.state.index()].is_match[position_state])) {
      const uint8_t previous = position > 0 ? dictionary[position - 1] : 0;
      LiteralModel& literal = model_.literals[properties.literal_context(position, previous)];
      // After a copy, `reps[0]` has passed the distance check below, so this index stays inside
      // the dictionary.
      dictionary[position] = history.state.follows_literal()
                                 ? bits.decode_tree<8>(literal.data())
                                 : decode_matched_literal(bits, literal, dictionary[position - history.reps[0]]);
      ++position;
      history.add_literal();
      continue;
    }
    const uint32_t length = decode_copy(bits, model_, history, position_state);
    const size_t distance = history.reps[0];
    // Must come before the copy: at position 5, distance 5 reads the first byte of the dictionary,
    // and 6 would read before it.
    if (distance == 0 || distance > position) [[unlikely]] {
      stop = distance == 0 ? Stop::EndMarker : Stop::Damaged;
      break;
    }
    copy_match_wide(dictionary + position, distance, length);
    position += length;
  }

  out.resize(dictionary_start + position);
  // The next call goes on from these, so both copies must be written back.
  input = bits;
  history_ = history;
  return bits.overran() ? Stop::Damaged : stop;
}

// Resets neither model nor history, so each stream needs a new `Decoder`. On damage, what was
// decoded before it stays in `out`.
std::optional<StreamEnd> Decoder::decode_stream(Bytes input, ByteBuffer& out, size_t max_size) {
  RangeDecoder bits(input);
  const size_t start = out.size();
  const size_t limit = saturating_add(start, max_size);
  Stop stop = Stop::Filled;
  do {
    stop = fill(bits, out, start, std::min(limit - out.size(), GROWTH_STEP));
  } while (stop == Stop::Filled && out.size() < limit);
  if (stop == Stop::Damaged) return std::nullopt;
  // A match may cross the limit: with 1 byte left, a match of 5 adds 4 too many, which are cut
  // here.
  out.resize(std::min(out.size(), limit));
  // Takes in the byte that the last bit may have left due, so that `consumed` counts it.
  bits.normalize();
  return StreamEnd{.at_marker = stop == Stop::EndMarker, .consumed = bits.position()};
}

bool Decoder::decode_chunk(Bytes input, ByteBuffer& out, size_t dictionary_start, size_t size) {
  if (input.empty() || input[0] != 0) return false;
  RangeDecoder bits(input);
  const size_t end = out.size() + size;
  // A match that runs past `end` also returns `Filled`, so the size needs its own test.
  if (fill(bits, out, dictionary_start, size) != Stop::Filled || out.size() != end) return false;
  bits.normalize();
  return bits.at_end();
}

}  // namespace zop::lzma
