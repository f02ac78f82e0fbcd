// Entropy-coded streams are written forward, closed with a 1 bit, and read backward from that mark. Reading past
// either end of a stream gives zero bits; callers check afterwards how far they got.
#pragma once

#include <algorithm>
#include <bit>

#include "vemk-codecs/zstd/format.h"

namespace zop::zstd {

class BackwardBitReader {
 public:
  /// How many bits may be taken between two refills.
  static constexpr unsigned REFILL_BITS = 56;

  /// The reader starts out refilled.
  static CodecResult<BackwardBitReader> open(Bytes stream) {
    if (stream.empty() || stream.back() == 0) return zstd_error("a bit stream without its end mark");
    return BackwardBitReader(stream);
  }

  void refill() {
    if (window_ - start_ >= 8) [[likely]] {
      step_back(consumed_ / 8);
    } else if (window_ != start_) {
      step_back(std::min<size_t>(consumed_ / 8, window_ - start_));
    }
  }

  uint64_t peek(unsigned count) const { return bits_ >> 1 >> (63 - count); }

  void skip(unsigned count) {
    bits_ <<= count;
    consumed_ += count;
  }

  uint32_t read(unsigned count) {
    const auto value = static_cast<uint32_t>(peek(count));
    skip(count);
    return value;
  }

  bool overrun() const { return consumed_ > 64; }
  bool consumed_exactly() const { return window_ == start_ && consumed_ == 64; }

 private:
  explicit BackwardBitReader(Bytes stream) : start_(stream.data()) {
    const Bytes window = stream.last(std::min<size_t>(stream.size(), 8));
    window_ = window.data();
    consumed_ = 64 - 8 * window.size();
    bits_ = load_short_le(window) << consumed_;
    skip(std::countl_zero(stream.back()) + 1);
  }

  void step_back(size_t bytes) {
    window_ -= bytes;
    consumed_ -= 8 * bytes;
    bits_ = load_le<uint64_t>(window_) << consumed_;
  }

  const uint8_t* start_;
  const uint8_t* window_;  ///< the eight bytes being read
  uint64_t bits_;          ///< what is left of them, moved to the top
  uint64_t consumed_;      ///< how much of them is gone
};

/// Reads a table description, least significant bit first.
class ForwardBitReader {
 public:
  explicit ForwardBitReader(Bytes bytes) : bytes_(bytes) {}

  uint32_t peek(unsigned count) const {
    const Bytes rest = bytes_.subspan(std::min(position_ / 8, bytes_.size()));
    const uint64_t word = rest.size() >= 8 ? load_le<uint64_t>(rest.data()) : load_short_le(rest);
    return (word >> (position_ % 8)) & ((uint64_t{1} << count) - 1);
  }

  uint32_t read(unsigned count) {
    const uint32_t value = peek(count);
    position_ += count;
    return value;
  }

  size_t bytes_used() const { return (position_ + 7) / 8; }
  bool overrun() const { return bytes_used() > bytes_.size(); }

 private:
  Bytes bytes_;
  size_t position_ = 0;
};

}  // namespace zop::zstd
