#pragma once

#include "lzma/model.h"
#include "platform/byte_buffer.h"

namespace zop::lzma {

/// Narrows an interval bit by bit and writes the leading bytes of its lower end. A carry can still change the last
/// byte that is not 0xFF and all that follow it, so those are held back.
class RangeEncoder {
 public:
  void encode_bit(Probability& probability, uint32_t bit) {
    const uint32_t bound = probability.share_of(range_);
    low_ += bound & -bit;
    range_ = bound + ((range_ - 2 * bound) & -bit);
    probability.adapt(bit);
    normalize();
  }

  /// The low `bits` bits of `value`, from the highest down, each as likely to be 0 as 1.
  void encode_direct_bits(uint32_t value, int bits) {
    while (bits-- > 0) {
      range_ >>= 1;
      low_ += range_ & -((value >> bits) & 1);
      normalize();
    }
  }

  /// The length of what `flush` would give now.
  size_t flushed_size() const { return out_.size() + held_ones_ + RANGE_START_BYTES; }

  /// Ends the data, gives them, and starts afresh.
  ByteBuffer flush() {
    for (size_t i = 0; i < RANGE_START_BYTES; ++i) shift_low();
    return std::exchange(*this, {}).out_;
  }

 private:
  void normalize() {
    if (range_ >= MIN_RANGE) return;
    range_ <<= 8;
    shift_low();
  }

  void shift_low() {
    const uint64_t top = low_ >> 24;
    low_ = (low_ & 0xFF'FFFF) << 8;
    if (top == 0xFF) {
      ++held_ones_;
      return;
    }
    const uint64_t carry = top >> 8;
    out_.push_back(static_cast<uint8_t>(held_byte_ + carry));
    out_.append(std::exchange(held_ones_, 0), static_cast<uint8_t>(0xFF + carry));
    held_byte_ = static_cast<uint8_t>(top);
  }

  ByteBuffer out_;
  uint64_t low_ = 0;  ///< bit 32 is the carry
  uint32_t range_ = UINT32_MAX;
  uint8_t held_byte_ = 0;
  size_t held_ones_ = 0;  ///< how many 0xFF bytes follow `held_byte_`
};

}  // namespace zop::lzma
