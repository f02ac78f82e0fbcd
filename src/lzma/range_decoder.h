#pragma once

#include "lzma/model.h"

namespace zop::lzma {

/// Reads range-coded bits. Bytes past the end of the input read as 0, so that `overran` need only be asked once for
/// each symbol. Everything is inlined, which lets the decoder live in registers.
class RangeDecoder {
 public:
  explicit RangeDecoder(Bytes input) : input_(input) {
    while (position_ < RANGE_START_BYTES) shift_in();
  }

  size_t position() const { return position_; }
  bool overran() const { return position_ > input_.size(); }

  /// Whether the encoder stopped exactly here; call `normalize` first.
  bool at_end() const { return position_ == input_.size() && code_ == 0; }

  /// Takes in the byte that the last bit may have left due.
  [[gnu::always_inline]] void normalize() {
    if (range_ >= MIN_RANGE) return;
    range_ <<= 8;
    shift_in();
  }

  /// A bit that the caller branches on.
  [[gnu::always_inline]] bool decode_flag(Probability& probability) {
    normalize();
    const uint32_t bound = probability.share_of(range_);
    if (code_ < bound) {
      range_ = bound;
      probability.adapt(0);
      return false;
    }
    range_ -= bound;
    code_ -= bound;
    probability.adapt(1);
    return true;
  }

  /// A bit of a number. These are too even to predict, so there is no branch on them.
  [[gnu::always_inline]] uint32_t decode_bit(Probability& probability) {
    normalize();
    const uint32_t bound = probability.share_of(range_);
    const uint32_t bit = code_ >= bound;
    range_ = bound + ((range_ - 2 * bound) & -bit);
    code_ -= bound & -bit;
    probability.adapt(bit);
    return bit;
  }

  /// A number, from its highest bit down.
  template <int BITS>
  [[gnu::always_inline]] uint32_t decode_tree(Probability* tree) {
    uint32_t node = 1;
#pragma GCC unroll 8
    for (int i = 0; i < BITS; ++i) node = 2 * node + decode_bit(tree[node]);
    return node - (1 << BITS);
  }

  /// A number, from its lowest bit up.
  [[gnu::always_inline]] uint32_t decode_reverse_tree(Probability* tree, int bits) {
    uint32_t node = 1;
    uint32_t value = 0;
    for (int i = 0; i < bits; ++i) {
      const uint32_t bit = decode_bit(tree[node]);
      node = 2 * node + bit;
      value |= bit << i;
    }
    return value;
  }

  /// A number whose bits are as likely to be 0 as 1.
  [[gnu::always_inline]] uint32_t decode_direct_bits(int bits) {
    uint32_t value = 0;
    for (int i = 0; i < bits; ++i) {
      normalize();
      range_ >>= 1;
      const uint32_t bit = code_ >= range_;
      code_ -= range_ & -bit;
      value = 2 * value + bit;
    }
    return value;
  }

 private:
  [[gnu::always_inline]] void shift_in() {
    code_ <<= 8;
    if (position_ < input_.size()) [[likely]]
      code_ |= input_[position_];
    ++position_;
  }

  Bytes input_;
  size_t position_ = 0;
  uint32_t range_ = UINT32_MAX;
  uint32_t code_ = 0;
};

}  // namespace zop::lzma
