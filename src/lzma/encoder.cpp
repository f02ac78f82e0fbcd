/*
 * Codes the parser's decisions as LZMA symbols, window by window. Each decision is spelled with
 * the model and history as they stand, then applied to the history, so that a decoder can follow
 * in step. Prices are refreshed between windows, from the probabilities that the coding has
 * changed.
 */
#include "lzma/encoder.h"

namespace zop::lzma {

// The parser holds on to the prices and they to the model, so the members must stay declared in
// that order.
Encoder::Encoder(Bytes input, const LzmaParams& params)
    : input_(input), model_(params.properties), prices_(model_, params), parser_(input, params, prices_) {}

void Encoder::encode_until(size_t input_limit, size_t output_limit) {
  while (position_ < input_.size()) {
    for (const Decision decision : parser_.parse(position_, history_)) encode(decision);
    // A long match still waiting belongs to this window, so neither limit is tested before it is
    // coded.
    if (parser_.has_match_waiting(position_)) continue;
    prices_.refresh_stale();
    if (position_ >= input_limit || bits_.flushed_size() >= output_limit) return;
  }
}

// Moves neither the position nor the history, so nothing should be coded after it.
void Encoder::encode_end_marker() { encode_match(END_MARKER_OFFSET, MIN_MATCH); }

void Encoder::reset_state() {
  model_ = Model(model_.properties);
  history_ = {};
  prices_.refresh_all();
}

void Encoder::encode(Decision decision) {
  KindModel& kind = model_.kinds[history_.state.index()];
  const uint32_t position_state = model_.properties.position_state(position_);
  if (decision.is_literal()) {
    spell_literal_kind(kind, position_state, put());
    spell_literal(model_, input_.data(), position_, history_, put());
  } else if (decision.is_rep()) {
    const bool is_long = decision.length >= MIN_MATCH;
    spell_rep_kind(kind, position_state, decision.code, is_long, put());
    if (is_long) {
      spell_length(model_.rep_length, decision.length, position_state, put());
      prices_.count_rep();
    }
  } else {
    encode_match(decision.distance() - 1, decision.length);
    prices_.count_match();
  }
  // Only now, as the kind, the literal and the distance code all refer to the history before this
  // decision.
  decision.apply_to(history_);
  position_ += decision.length;
}

void Encoder::encode_match(uint32_t offset, uint32_t length) {
  const uint32_t position_state = model_.properties.position_state(position_);
  spell_match_kind(model_.kinds[history_.state.index()], position_state, put());
  spell_length(model_.match_length, length, position_state, put());
  const uint32_t slot = slot_of(offset);
  spell_tree<SLOT_BITS>(model_.slots[length_state(length)].data(), slot, put());
  if (slot >= FIRST_FAR_SLOT) {
    // `offset` still holds its slot's base; only the counted low bits may be coded, since the slot
    // already tells the rest.
    bits_.encode_direct_bits(offset >> ALIGN_BITS, footer_bits(slot) - ALIGN_BITS);
    spell_reverse_tree(model_.align.data(), offset, ALIGN_BITS, put());
  } else if (slot >= FIRST_FOOTER_SLOT) {
    spell_reverse_tree(&model_.footers[slot_base(slot)], offset, footer_bits(slot), put());
  }
}

}  // namespace zop::lzma
