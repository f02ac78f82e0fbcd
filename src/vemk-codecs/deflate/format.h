// DEFLATE (RFC 1951) is a run of blocks, packed least significant bit first:
//     1 bit          whether this is the last block
//     2 bits         its type
//     stored         padding to a byte boundary, a 16-bit length, its complement, and that many bytes
//     fixed          symbols in codes that the format defines
//     dynamic        the lengths of its two codes, themselves in a third code, and then symbols
// A symbol is a literal, the end of the block, or a match length, which a distance in the second code follows.
// An empty stored block is a marker: the next block starts on the byte after its 00 00 FF FF.
#pragma once

#include <algorithm>
#include <array>

#include "platform/bytes.h"

namespace zop::deflate {

enum class BlockType : uint8_t { Stored, Fixed, Dynamic };

inline constexpr size_t WINDOW_BYTES = 32 * KIB;
inline constexpr size_t MIN_MATCH = 3;
inline constexpr size_t MAX_MATCH = 258;
inline constexpr unsigned MAX_CODE_BITS = 15;

inline constexpr size_t END_OF_BLOCK = 256;
inline constexpr size_t FIRST_LENGTH_SYMBOL = 257;
inline constexpr size_t LITERAL_LENGTH_SYMBOLS = 286;
inline constexpr size_t DISTANCE_SYMBOLS = 30;

/// The values that a symbol stands for: `base` plus the number in the bits after its code.
struct ValueRange {
  uint16_t base;
  uint8_t extra_bits;
};

/// Adjacent ranges from `base` on that double in size after every `group`, the first two groups being single values.
template <size_t COUNT>
constexpr std::array<ValueRange, COUNT> doubling_ranges(size_t base, size_t group) {
  std::array<ValueRange, COUNT> ranges{};
  for (size_t i = 0; i < COUNT; ++i) {
    ranges[i] = {static_cast<uint16_t>(base), static_cast<uint8_t>(std::max<size_t>(i / group, 1) - 1)};
    base += size_t{1} << ranges[i].extra_bits;
  }
  return ranges;
}

inline constexpr auto LENGTH_RANGES = [] {
  auto ranges = doubling_ranges<LITERAL_LENGTH_SYMBOLS - FIRST_LENGTH_SYMBOL>(MIN_MATCH, 4);
  ranges.back() = {MAX_MATCH, 0};
  return ranges;
}();
inline constexpr auto DISTANCE_RANGES = doubling_ranges<DISTANCE_SYMBOLS>(1, 2);

// In the code of the code lengths, a symbol up to 15 is a length and the other three are runs.
inline constexpr uint8_t REPEAT_PREVIOUS = 16;
inline constexpr uint8_t FEW_ZEROS = 17;
inline constexpr uint8_t MANY_ZEROS = 18;
inline constexpr size_t CODE_LENGTH_SYMBOLS = 19;
inline constexpr size_t MIN_CODE_LENGTH_SYMBOLS = 4;
inline constexpr std::array<uint8_t, CODE_LENGTH_SYMBOLS> CODE_LENGTH_ORDER = {16, 17, 18, 0, 8,  7, 9,  6, 10, 5,
                                                                               11, 4,  12, 3, 13, 2, 14, 1, 15};

constexpr ValueRange run_range(size_t symbol) {
  switch (symbol) {
    case REPEAT_PREVIOUS: return {3, 2};
    case FEW_ZEROS: return {3, 3};
    case MANY_ZEROS: return {11, 7};
    default: return {1, 0};
  }
}

/// The fixed code has two symbols more than any block may use.
inline constexpr auto FIXED_LITERAL_LENGTHS = [] {
  std::array<uint8_t, LITERAL_LENGTH_SYMBOLS + 2> lengths{};
  for (size_t i = 0; i < lengths.size(); ++i) lengths[i] = i < 144 ? 8 : i < 256 ? 9 : i < 280 ? 7 : 8;
  return lengths;
}();
inline constexpr auto FIXED_DISTANCE_LENGTHS = [] {
  std::array<uint8_t, DISTANCE_SYMBOLS> lengths{};
  lengths.fill(5);
  return lengths;
}();

/// A code of `length` bits as it lies in the stream, where its most significant bit comes first.
constexpr uint32_t reversed_code(uint32_t code, unsigned length) {
  code = (code & 0x5555) << 1 | (code >> 1 & 0x5555);
  code = (code & 0x3333) << 2 | (code >> 2 & 0x3333);
  code = (code & 0x0F0F) << 4 | (code >> 4 & 0x0F0F);
  return std::byteswap(static_cast<uint16_t>(code)) >> (16 - length);
}

}  // namespace zop::deflate
