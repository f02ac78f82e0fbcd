// Searching text sixteen bytes at a time. A test is written once, as a generic lambda over `==`, `<` and `|`, and
// serves both single bytes and whole vectors:
//     find_byte(next, end, [](auto byte) { return (byte == '"') | (byte < 0x20); })
#pragma once

#ifdef __SSE2__
#include <emmintrin.h>
#endif

#include <bit>

#include "platform/bytes.h"

namespace zop {

inline constexpr size_t VECTOR_BYTES = 16;
using ByteVector [[gnu::vector_size(VECTOR_BYTES)]] = uint8_t;
using WordVector [[gnu::vector_size(VECTOR_BYTES)]] = uint64_t;

/// The position of the first byte for which a test of a `ByteVector` held, or `VECTOR_BYTES`.
template <class Hits>
size_t first_hit(Hits hits) {
#ifdef __SSE2__
  const auto bits = static_cast<unsigned>(_mm_movemask_epi8(std::bit_cast<__m128i>(hits)));
  return static_cast<size_t>(std::countr_zero(bits | 1u << VECTOR_BYTES));
#else
  const auto words = std::bit_cast<WordVector>(hits);
  return static_cast<size_t>(words[0] ? std::countr_zero(words[0]) : 64 + std::countr_zero(words[1])) / 8;
#endif
}

inline constexpr size_t BLOCK_BYTES = 64;

/// The number of bits set. Without an instruction for it, a few steps of arithmetic cost less than the library's call.
inline int count_bits(uint64_t bits) {
#ifdef __POPCNT__
  return std::popcount(bits);
#else
  bits -= (bits >> 1) & 0x5555555555555555;
  bits = (bits & 0x3333333333333333) + ((bits >> 2) & 0x3333333333333333);
  bits = (bits + (bits >> 4)) & 0x0F0F0F0F0F0F0F0F;
  return static_cast<int>((bits * 0x0101010101010101) >> 56);
#endif
}

/// Of the `BLOCK_BYTES` bytes from `next` on, those that pass `test`, as the bits of a word from its lowest.
template <class Test>
[[gnu::always_inline]] inline uint64_t block_hits(const char* next, Test test) {
  uint64_t bits = 0;
#ifdef __SSE2__
  for (size_t i = 0; i < BLOCK_BYTES; i += VECTOR_BYTES) {
    const auto hits = test(load_le<ByteVector>(next + i));
    bits |= uint64_t{static_cast<uint16_t>(_mm_movemask_epi8(std::bit_cast<__m128i>(hits)))} << i;
  }
#else
  for (size_t i = 0; i < BLOCK_BYTES; ++i) bits |= uint64_t{test(static_cast<uint8_t>(next[i]))} << i;
#endif
  return bits;
}

/// The first byte from `next` on that passes `test`, or `end`.
template <class Test>
[[gnu::always_inline]] inline const char* find_byte(const char* next, const char* end, Test test) {
  for (; static_cast<size_t>(end - next) >= VECTOR_BYTES; next += VECTOR_BYTES) {
    const size_t hit = first_hit(test(load_le<ByteVector>(next)));
    if (hit < VECTOR_BYTES) return next + hit;
  }
  while (next < end && !test(static_cast<uint8_t>(*next))) ++next;
  return next;
}

}  // namespace zop
