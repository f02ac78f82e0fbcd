#pragma once

#include "platform/bytes.h"

namespace zop {

/// Packs values into bytes, least significant bit first. It checks no bounds: the caller provides room for all that it
/// writes and `SLACK` bytes more.
class BitWriter {
 public:
  static constexpr size_t SLACK = 8;

  explicit BitWriter(uint8_t* out) : out_(out) {}

  /// Adds a value that fits in `count` bits. At most 56 bits may be added from one `flush` to the next.
  void add(uint64_t value, unsigned count) {
    bits_ |= value << count_;
    count_ += count;
  }

  /// Writes the whole bytes among the added bits.
  void flush() {
    store_le(out_, bits_);
    out_ += count_ / 8;
    bits_ >>= count_ & ~7u;
    count_ %= 8;
  }

  void write(uint64_t value, unsigned count) {
    add(value, count);
    flush();
  }

  /// Fills the last byte with zero bits; gives the end of what is written.
  uint8_t* align() {
    flush();
    write(0, (8 - count_) % 8);
    return out_;
  }

  /// Writes `bytes` from the next byte boundary on.
  void write_aligned(Bytes bytes) {
    copy_bytes(align(), bytes);
    out_ += bytes.size();
  }

 private:
  uint8_t* out_;
  uint64_t bits_ = 0;
  unsigned count_ = 0;
};

}  // namespace zop
