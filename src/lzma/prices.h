// A price estimates what something costs to code, in sixteenths of a bit. Prices never reach the output, but they
// decide every choice of the parser.
#pragma once

#include "lzma/params.h"
#include "lzma/symbols.h"

namespace zop::lzma {

using Price = uint32_t;

inline constexpr Price ONE_BIT = 16;

/// The price of a bit by the top seven bits of its probability. Each squaring gives one more binary place of the
/// logarithm.
inline constexpr auto BIT_PRICES = [] {
  std::array<uint8_t, 128> prices{};
  for (uint32_t i = 0; i < prices.size(); ++i) {
    uint32_t power = 16 * i + 8;
    uint32_t logarithm = 0;
    for (int place = 0; place < 4; ++place) {
      power *= power;
      logarithm *= 2;
      for (; power >= 1 << 16; power >>= 1) ++logarithm;
    }
    prices[i] = static_cast<uint8_t>(Probability::BITS * ONE_BIT - 15 - logarithm);
  }
  return prices;
}();

inline Price bit_price(Probability probability, uint32_t bit) {
  return BIT_PRICES[(probability.value >> 4) ^ (-bit & 0x7F)];
}

/// A `put` for the spelling functions that adds each bit's price to `total`.
inline auto adding_to(Price& total) {
  return [&total](Probability probability, uint32_t bit) { total += bit_price(probability, bit); };
}

/// The prices of all lengths in one position state, indexed by the length itself.
using LengthPrices = std::array<Price, MAX_MATCH + 1>;

/// The prices of the parts of a symbol. Those of lengths and distances come from tables that lag a little behind the
/// model; the others are worked out when asked for.
class Prices {
 public:
  Prices(const Model& model, const LzmaParams& params);

  void refresh_all();
  void refresh_stale();
  void count_match() { ++matches_since_refresh_; }
  void count_rep() { ++reps_since_refresh_; }

  Price literal_kind(State state, size_t position) const {
    Price price = 0;
    spell_literal_kind(model_.kinds[state.index()], position_state(position), adding_to(price));
    return price;
  }

  Price match_kind(State state, size_t position) const {
    Price price = 0;
    spell_match_kind(model_.kinds[state.index()], position_state(position), adding_to(price));
    return price;
  }

  Price rep_kind(State state, size_t position, uint32_t index, bool is_long = true) const {
    Price price = 0;
    spell_rep_kind(model_.kinds[state.index()], position_state(position), index, is_long, adding_to(price));
    return price;
  }

  Price short_rep(State state, size_t position) const { return rep_kind(state, position, 0, false); }

  Price literal(const uint8_t* input, size_t position, const History& history) const {
    Price price = 0;
    spell_literal(model_, input, position, history, adding_to(price));
    return price;
  }

  const LengthPrices& match_lengths(size_t position) const { return match_lengths_[position_state(position)]; }
  const LengthPrices& rep_lengths(size_t position) const { return rep_lengths_[position_state(position)]; }

  Price distance(uint32_t distance, uint32_t length) const {
    const uint32_t offset = distance - 1;
    if (offset < NEAR_OFFSETS) return near_offsets_[length_state(length)][offset];
    return slots_[length_state(length)][slot_of(offset)] + align_[offset % align_.size()];
  }

 private:
  uint32_t position_state(size_t position) const { return model_.properties.position_state(position); }

  void refresh_matches();
  void refresh_reps();
  void refresh_lengths(const LengthModel& lengths, std::span<LengthPrices> table) const;
  void refresh_slots();
  void refresh_footers();

  const Model& model_;
  uint32_t longest_;     ///< no longer length is ever priced
  uint32_t slot_count_;  ///< the slots that the dictionary can reach
  uint32_t matches_since_refresh_ = 0;
  uint32_t reps_since_refresh_ = 0;

  std::vector<LengthPrices> match_lengths_;
  std::vector<LengthPrices> rep_lengths_;
  std::array<std::array<Price, 1 << SLOT_BITS>, LENGTH_STATES> slots_{};  ///< a far slot's direct bits included
  std::array<std::array<Price, NEAR_OFFSETS>, LENGTH_STATES> near_offsets_{};
  std::array<Price, 1 << ALIGN_BITS> align_{};
};

}  // namespace zop::lzma
