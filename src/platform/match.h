// What every LZ77 codec does in its inner loop: find a match, measure it, and copy it.
#pragma once

#include <algorithm>
#include <array>

#include "platform/bytes.h"

namespace zop {

/// An index of `bits` bits for the table of earlier places at which these four bytes may have stood.
inline uint32_t hash_word(uint32_t word, unsigned bits) { return word * 0x9E3779B1 >> (32 - bits); }

/// How many bytes from `current` on equal those from `earlier` on. Nothing at or past `end` is read;
/// `earlier < current <= end`.
inline size_t match_length(const uint8_t* earlier, const uint8_t* current, const uint8_t* end) {
  const auto most = static_cast<size_t>(end - current);
  size_t length = 0;
  for (; length + 8 <= most; length += 8) {
    const uint64_t difference = load_le<uint64_t>(earlier + length) ^ load_le<uint64_t>(current + length);
    if (difference != 0) return length + static_cast<size_t>(std::countr_zero(difference)) / 8;
  }
  while (length < most && earlier[length] == current[length]) ++length;
  return length;
}

/// How many bytes before `current`, up to `most`, equal those before `earlier`.
inline size_t match_length_backward(const uint8_t* earlier, const uint8_t* current, size_t most) {
  size_t length = 0;
  while (length < most && *--earlier == *--current) ++length;
  return length;
}

/// The wide copies may read and write up to this many bytes more than they were asked for.
inline constexpr size_t WIDE_COPY_SLACK = 32;

/// Copies in steps of 16 bytes, front to back; `from` may overlap `to` if it lies at least one step before it.
inline void copy_wide(uint8_t* to, const uint8_t* from, size_t length) {
  std::memcpy(to, from, 16);
  for (size_t done = 16; done < length; done += 32) {
    std::memcpy(to + done, from + done, 16);
    std::memcpy(to + done + 16, from + done + 16, 16);
  }
}

/// Writes exactly `length` bytes at `out`, each equal to the one `distance` before it; `distance` is at least 1.
inline void copy_match(uint8_t* out, size_t distance, size_t length) {
  const uint8_t* from = out - distance;
  for (size_t done = 0; done < length;) {
    const size_t count = std::min(distance + done, length - done);
    std::memcpy(out + done, from, count);
    done += count;
  }
}

/// `copy_match` for where `WIDE_COPY_SLACK` bytes after the match may be overwritten.
inline void copy_match_wide(uint8_t* out, size_t distance, size_t length) {
  const uint8_t* from = out - distance;
  if (distance >= 16) [[likely]] {
    copy_wide(out, from, length);
  } else if (distance >= 8) {
    for (size_t done = 0; done < length; done += 8) std::memcpy(out + done, from + done, 8);
  } else {
    // A word full of the repeating bytes is stored at every multiple of the distance that leaves no gap.
    static constexpr std::array<uint64_t, 8> REPEATERS = {
        0,           0x0101010101010101, 0x0001000100010001, 0x0001000001000001,
        0x100000001, 0x10000000001,      0x1000000000001,    0x100000000000001};
    static constexpr std::array<uint8_t, 8> STEPS = {0, 8, 8, 6, 8, 5, 6, 7};
    const uint64_t pattern = (load_le<uint64_t>(from) & ((uint64_t{1} << 8 * distance) - 1)) * REPEATERS[distance];
    const size_t step = STEPS[distance];
    for (size_t done = 0; done < length; done += 4 * step) {
      for (size_t i = 0; i < 4; ++i) store_le(out + done + i * step, pattern);
    }
  }
}

}  // namespace zop
