/*
 * Fills price tables for lengths and distances by spelling values against the model's current
 * probabilities and summing the bit prices. The constructor fills them all; later, `count_match`
 * and `count_rep` advance separate counters, and `refresh_stale` rebuilds only the group whose
 * counter has reached the interval.
 */
#include "lzma/prices.h"

namespace zop::lzma {
namespace {

/// A table is stale once this many symbols have changed its probabilities.
constexpr uint32_t REFRESH_INTERVAL = 64;

}  // namespace

// Near offsets look up their slots whatever the dictionary size, so `slot_count_` never falls
// below `FIRST_FAR_SLOT`.
Prices::Prices(const Model& model, const LzmaParams& params)
    : model_(model),
      longest_(params.nice_len),
      slot_count_(std::max(FIRST_FAR_SLOT, slot_of(params.dict_size - 1) + 1)),
      match_lengths_(model.properties.position_states()),
      rep_lengths_(model.properties.position_states()) {
  refresh_all();
}

void Prices::refresh_all() {
  refresh_matches();
  refresh_reps();
}

void Prices::refresh_stale() {
  if (matches_since_refresh_ >= REFRESH_INTERVAL) refresh_matches();
  if (reps_since_refresh_ >= REFRESH_INTERVAL) refresh_reps();
}

void Prices::refresh_matches() {
  matches_since_refresh_ = 0;
  refresh_lengths(model_.match_length, match_lengths_);
  refresh_slots();
  // Reads `slots_`, so it must follow `refresh_slots`.
  refresh_footers();
}

void Prices::refresh_reps() {
  reps_since_refresh_ = 0;
  refresh_lengths(model_.rep_length, rep_lengths_);
}

void Prices::refresh_lengths(const LengthModel& lengths, std::span<LengthPrices> table) const {
  for (uint32_t position_state = 0; position_state < table.size(); ++position_state) {
    for (uint32_t length = MIN_MATCH; length <= longest_; ++length) {
      Price price = 0;
      // The trees for these lengths are shared by every position state, so row 0, filled first,
      // already holds the price.
      if (position_state > 0 && length >= LengthModel::FIRST_HIGH) {
        price = table[0][length];
      } else {
        spell_length(lengths, length, position_state, adding_to(price));
      }
      table[position_state][length] = price;
    }
  }
}

void Prices::refresh_slots() {
  for (uint32_t state = 0; state < LENGTH_STATES; ++state) {
    for (uint32_t slot = 0; slot < slot_count_; ++slot) {
      // Direct bits cost exactly one bit each: 10 footer bits add (10 - ALIGN_BITS) * 16.
      Price price = slot < FIRST_FAR_SLOT ? 0 : (footer_bits(slot) - ALIGN_BITS) * ONE_BIT;
      spell_tree<SLOT_BITS>(model_.slots[state].data(), slot, adding_to(price));
      slots_[state][slot] = price;
    }
  }
}

void Prices::refresh_footers() {
  for (uint32_t offset = 0; offset < NEAR_OFFSETS; ++offset) {
    const uint32_t slot = slot_of(offset);
    Price footer = 0;
    if (slot >= FIRST_FOOTER_SLOT) {
      // Only the low footer bits of `offset` are read, so the slot's base need not be subtracted.
      spell_reverse_tree(&model_.footers[slot_base(slot)], offset, footer_bits(slot), adding_to(footer));
    }
    for (uint32_t state = 0; state < LENGTH_STATES; ++state)
      near_offsets_[state][offset] = slots_[state][slot] + footer;
  }
  for (uint32_t bits = 0; bits < align_.size(); ++bits) {
    align_[bits] = 0;
    spell_reverse_tree(model_.align.data(), bits, ALIGN_BITS, adding_to(align_[bits]));
  }
}

}  // namespace zop::lzma
