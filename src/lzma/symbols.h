// How the parts of a symbol are spelled in bits. Each function calls `put(probability, bit)` for one bit after another,
// so the same spelling serves to code a symbol and to price it.
#pragma once

#include "lzma/model.h"

namespace zop::lzma {

/// A number, from its highest bit down.
template <int BITS>
void spell_tree(auto* tree, uint32_t value, auto put) {
  const uint32_t leaf = (1 << BITS) + value;
#pragma GCC unroll 8
  for (int shift = BITS - 1; shift >= 0; --shift) put(tree[leaf >> (shift + 1)], (leaf >> shift) & 1);
}

/// The low `bits` bits of a number, from the lowest up.
void spell_reverse_tree(auto* tree, uint32_t value, int bits, auto put) {
  for (uint32_t node = 1; bits > 0; --bits, value >>= 1) {
    put(tree[node], value & 1);
    node = 2 * node + (value & 1);
  }
}

/// The byte at `position`, as a literal that follows `history`.
void spell_literal(auto& model, const uint8_t* input, size_t position, const History& history, auto put) {
  const uint8_t previous = position > 0 ? input[position - 1] : 0;
  auto* const trees = model.literals[model.properties.literal_context(position, previous)].data();
  if (history.state.follows_literal()) return spell_tree<8>(trees, input[position], put);

  uint32_t match_byte = input[position - history.reps[0]];
  uint32_t leaf = 0x100 + input[position];
  uint32_t agreeing = 0x100;
#pragma GCC unroll 8
  for (int i = 0; i < 8; ++i) {
    match_byte <<= 1;
    put(trees[agreeing + (match_byte & agreeing) + (leaf >> 8)], (leaf >> 7) & 1);
    leaf <<= 1;
    agreeing &= ~(match_byte ^ leaf);
  }
}

void spell_length(auto& model, uint32_t length, uint32_t position_state, auto put) {
  put(model.beyond_low, length >= LengthModel::FIRST_MID);
  if (length < LengthModel::FIRST_MID) return spell_tree<3>(model.low[position_state].data(), length - MIN_MATCH, put);
  put(model.beyond_mid, length >= LengthModel::FIRST_HIGH);
  if (length < LengthModel::FIRST_HIGH) {
    return spell_tree<3>(model.mid[position_state].data(), length - LengthModel::FIRST_MID, put);
  }
  spell_tree<8>(model.high.data(), length - LengthModel::FIRST_HIGH, put);
}

void spell_literal_kind(auto& kind, uint32_t position_state, auto put) { put(kind.is_match[position_state], 0); }

void spell_match_kind(auto& kind, uint32_t position_state, auto put) {
  put(kind.is_match[position_state], 1);
  put(kind.is_rep, 0);
}

/// The bits that open a rep at the `index`th latest distance; only the latest has a short form.
void spell_rep_kind(auto& kind, uint32_t position_state, uint32_t index, bool is_long, auto put) {
  put(kind.is_match[position_state], 1);
  put(kind.is_rep, 1);
  put(kind.beyond_rep0, index > 0);
  if (index == 0) return put(kind.is_long_rep0[position_state], is_long);
  put(kind.beyond_rep1, index > 1);
  if (index > 1) put(kind.beyond_rep2, index > 2);
}

}  // namespace zop::lzma
