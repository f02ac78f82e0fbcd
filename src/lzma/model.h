// LZMA data are a run of range-coded symbols, each of which opens with bits that tell its kind:
//     0          literal     one byte; after a match it is coded against the byte that would have continued the match
//     1 0        match       a length and a new distance
//     1 1 0 0    short rep   one byte from the latest distance
//     1 1 0 1    rep         a length, at the latest distance
//     1 1 1 0    rep         a length, at the distance before that
//     1 1 1 1 x  rep         a length, at the third or fourth latest distance
// Nearly every bit has an adaptive probability of its own. This file holds what the encoder and the decoder must keep
// in step: those probabilities and the history that selects among them.
#pragma once

#include <algorithm>
#include <array>
#include <optional>
#include <vector>

#include "platform/bytes.h"

namespace zop::lzma {

inline constexpr uint32_t MIN_MATCH = 2;
inline constexpr uint32_t MAX_MATCH = 273;
inline constexpr uint32_t REP_COUNT = 4;
inline constexpr uint32_t MAX_POSITION_STATES = 16;

/// The range coder moves a byte whenever its range falls below this.
inline constexpr uint32_t MIN_RANGE = 1 << 24;
/// Range-coded data are never shorter: a zero, and the four bytes of the first code.
inline constexpr size_t RANGE_START_BYTES = 5;

/// The chance of a 0 bit, out of `ONE`.
struct Probability {
  static constexpr int BITS = 11;
  static constexpr int ONE = 1 << BITS;
  static constexpr int ADAPTATION_SHIFT = 5;

  uint16_t value = ONE / 2;

  /// The part of `range` that stands for a 0 bit.
  uint32_t share_of(uint32_t range) const { return (range >> BITS) * value; }

  /// Moves a 32nd of the way towards `bit`, without a branch.
  void adapt(uint32_t bit) {
    constexpr uint32_t HIGHEST = ONE - (1 << ADAPTATION_SHIFT) + 1;
    value -= static_cast<int32_t>(value - (HIGHEST & (bit - 1))) >> ADAPTATION_SHIFT;
  }
};

/// The probabilities of a number of `BITS` bits. Node 1 is the root, and node n has the children 2n and 2n + 1.
template <int BITS>
using BitTree = std::array<Probability, size_t{1} << BITS>;

/// The kinds of the last few symbols, as one of twelve states.
class State {
 public:
  static constexpr uint32_t COUNT = 12;

  State() = default;

  uint32_t index() const { return index_; }
  bool follows_literal() const { return index_ < 7; }

  State after_literal() const { return State(AFTER_LITERAL[index_]); }
  State after_match() const { return State(follows_literal() ? 7 : 10); }
  State after_rep() const { return State(follows_literal() ? 8 : 11); }
  State after_short_rep() const { return State(follows_literal() ? 9 : 11); }

 private:
  static constexpr uint8_t AFTER_LITERAL[COUNT] = {0, 0, 0, 0, 1, 2, 3, 4, 5, 6, 4, 5};

  explicit State(uint32_t index) : index_(index) {}

  uint32_t index_ = 0;
};

/// What the symbols so far leave behind for the next one.
struct History {
  State state;
  std::array<uint32_t, REP_COUNT> reps = {1, 1, 1, 1};  ///< the latest distances; 1 is the byte just before

  void add_literal() { state = state.after_literal(); }
  void add_short_rep() { state = state.after_short_rep(); }

  void add_match(uint32_t distance) {
    state = state.after_match();
    reps = {distance, reps[0], reps[1], reps[2]};
  }

  void add_rep(uint32_t index) {
    state = state.after_rep();
    switch (index) {
      case 0: break;
      case 1: reps = {reps[1], reps[0], reps[2], reps[3]}; break;
      case 2: reps = {reps[2], reps[0], reps[1], reps[3]}; break;
      default: reps = {reps[3], reps[0], reps[1], reps[2]}; break;
    }
  }
};

// A distance is coded as its offset, the distance less 1. The offset's slot gives its width and its two highest bits;
// the bits below them are its footer. A short footer has probabilities for all its bits, a long one only for the last
// four, the align bits.
inline constexpr int SLOT_BITS = 6;
inline constexpr int ALIGN_BITS = 4;
inline constexpr uint32_t FIRST_FOOTER_SLOT = 4;
inline constexpr uint32_t FIRST_FAR_SLOT = 14;
inline constexpr uint32_t NEAR_OFFSETS = 128;  ///< the offsets of the slots below `FIRST_FAR_SLOT`
inline constexpr uint32_t END_MARKER_OFFSET = UINT32_MAX;

constexpr uint32_t slot_of(uint32_t offset) {
  if (offset < FIRST_FOOTER_SLOT) return offset;
  const int top_bit = std::bit_width(offset) - 1;
  return 2 * top_bit + ((offset >> (top_bit - 1)) & 1);
}
constexpr int footer_bits(uint32_t slot) { return static_cast<int>(slot / 2 - 1); }
constexpr uint32_t slot_base(uint32_t slot) { return (2 + (slot & 1)) << footer_bits(slot); }

/// The three shortest lengths each have their own probabilities for the slot.
inline constexpr uint32_t LENGTH_STATES = 4;
constexpr uint32_t length_state(uint32_t length) { return std::min(length - MIN_MATCH, LENGTH_STATES - 1); }

struct LengthModel {
  static constexpr uint32_t FIRST_MID = MIN_MATCH + 8;
  static constexpr uint32_t FIRST_HIGH = FIRST_MID + 8;

  Probability beyond_low;
  Probability beyond_mid;
  std::array<BitTree<3>, MAX_POSITION_STATES> low;
  std::array<BitTree<3>, MAX_POSITION_STATES> mid;
  BitTree<8> high;
};

/// A tree for plain literals, then one for each value of the match byte's bit while the two bytes still agree.
using LiteralModel = std::array<Probability, 0x300>;

/// How many bits of context select a symbol's probabilities.
struct Properties {
  uint8_t lc = 3;  ///< high bits of the previous byte, for literals
  uint8_t lp = 0;  ///< low bits of the position, for literals
  uint8_t pb = 2;  ///< low bits of the position, for the kind of symbol and for lengths

  static constexpr std::optional<Properties> from_byte(uint8_t byte) {
    if (byte >= 9 * 5 * 5) return std::nullopt;
    return Properties{static_cast<uint8_t>(byte % 9), static_cast<uint8_t>(byte / 9 % 5),
                      static_cast<uint8_t>(byte / 45)};
  }
  constexpr uint8_t to_byte() const { return static_cast<uint8_t>((pb * 5 + lp) * 9 + lc); }

  uint32_t position_states() const { return 1U << pb; }
  uint32_t position_state(size_t position) const { return position & (position_states() - 1); }
  size_t literal_context(size_t position, uint8_t previous) const {
    return ((position & ((1U << lp) - 1)) << lc) + (previous >> (8 - lc));
  }
};

/// The probabilities of the bits that open a symbol, in one state.
struct KindModel {
  std::array<Probability, MAX_POSITION_STATES> is_match;
  std::array<Probability, MAX_POSITION_STATES> is_long_rep0;
  Probability is_rep;
  Probability beyond_rep0;
  Probability beyond_rep1;
  Probability beyond_rep2;
};

struct Model {
  explicit Model(Properties chosen) : properties(chosen), literals(size_t{1} << (chosen.lc + chosen.lp)) {}

  Properties properties;
  std::vector<LiteralModel> literals;
  std::array<KindModel, State::COUNT> kinds;
  std::array<BitTree<SLOT_BITS>, LENGTH_STATES> slots;
  std::array<Probability, NEAR_OFFSETS> footers;  ///< the tree of each slot starts at the slot's base
  BitTree<ALIGN_BITS> align;
  LengthModel match_length;
  LengthModel rep_length;
};

}  // namespace zop::lzma
