// What the zstd encoder and decoder agree on.
//
//     frame        magic, header, blocks, optional checksum
//     block        3 bytes (size << 3 | type << 1 | last), then the bytes themselves, one byte to repeat, or:
//       literals   raw, one repeated byte, or Huffman-coded in one or four streams
//       sequences  each copies some literals and then a match; its three fields are FSE-coded in one bit stream
#pragma once

#include <array>
#include <cstdint>
#include <span>
#include <string>
#include <string_view>
#include <utility>

#include "platform/bytes.h"
#include "vemk-codecs/error.h"

namespace zop::zstd {

inline constexpr uint32_t FRAME_MAGIC = 0xFD2FB528;
inline constexpr size_t MAX_BLOCK_SIZE = 128 * KIB;
inline constexpr size_t BLOCK_HEADER_SIZE = 3;
inline constexpr size_t JUMP_TABLE_SIZE = 6;

// The first byte of a frame header. Its top two bits give the width of the content size, its low two bits that of
// the dictionary's number.
inline constexpr uint8_t SINGLE_SEGMENT_FLAG = 0x20;
inline constexpr uint8_t RESERVED_FLAG = 0x08;
inline constexpr uint8_t CHECKSUM_FLAG = 0x04;

/// A content size of two bytes counts from here.
inline constexpr size_t TWO_BYTE_SIZE_BASE = 256;

/// A sequence count of three bytes counts from here.
inline constexpr size_t THREE_BYTE_COUNT_BASE = 0x7F00;

enum class BlockType : uint8_t { Raw, Rle, Compressed, Reserved };
enum class LiteralsType : uint8_t { Raw, Rle, Compressed, Treeless };
enum class TableMode : uint8_t { Predefined, Rle, Described, Repeat };

[[gnu::cold]] inline std::unexpected<CodecError> zstd_error(std::string_view text) {
  return codec_error(std::string("zstd: ").append(text));
}

/// A little-endian number of at most eight bytes.
inline uint64_t load_short_le(Bytes bytes) {
  uint64_t value = 0;
  copy_bytes(&value, bytes);
  return value;
}

inline void store_short_le(MutableBytes bytes, uint64_t value) { std::memcpy(bytes.data(), &value, bytes.size()); }

// The header of Huffman-coded literals holds two bits of type, two of format, then their size and their coded size.
// Format 0 means one stream, the others four.
constexpr size_t coded_literals_header_size(unsigned size_format) { return size_format == 0 ? 3 : 2 + size_format; }
constexpr unsigned coded_literals_size_bits(unsigned size_format) {
  return (8 * coded_literals_header_size(size_format) - 4) / 2;
}

inline constexpr size_t MAX_FIELD_CODES = 53;

/// One of the three numbers of a sequence. A value is written as a code and the extra bits to add to the code's base.
struct SequenceField {
  size_t code_count = 0;
  std::array<uint32_t, MAX_FIELD_CODES> bases{};
  std::array<uint8_t, MAX_FIELD_CODES> extra_bits{};
  unsigned max_accuracy;
  unsigned predefined_accuracy;
  std::span<const int16_t> predefined;

  /// The first `plain_codes` codes have no extra bits; each base follows on from the values of the code before.
  constexpr SequenceField with_codes(uint32_t least_value, size_t plain_codes,
                                     std::initializer_list<uint8_t> other_bits) const {
    SequenceField field = *this;
    field.code_count = plain_codes;
    for (const uint8_t bits : other_bits) field.extra_bits[field.code_count++] = bits;
    for (size_t code = 0; code < field.code_count; ++code) {
      field.bases[code] = least_value;
      least_value += 1U << field.extra_bits[code];
    }
    return field;
  }
};

inline constexpr int16_t PREDEFINED_LITERAL_LENGTHS[] = {4, 3, 2, 2, 2, 2, 2, 2, 2, 2, 2, 2, 2, 1, 1,  1,  2,  2,
                                                         2, 2, 2, 2, 2, 2, 2, 3, 2, 1, 1, 1, 1, 1, -1, -1, -1, -1};
inline constexpr int16_t PREDEFINED_OFFSETS[] = {1, 1, 1, 1, 1, 1, 2, 2, 2, 1,  1,  1,  1,  1, 1,
                                                 1, 1, 1, 1, 1, 1, 1, 1, 1, -1, -1, -1, -1, -1};
inline constexpr int16_t PREDEFINED_MATCH_LENGTHS[] = {1, 4, 3, 2, 2, 2, 2, 2, 2, 1, 1,  1,  1,  1,  1,  1,  1, 1,
                                                       1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1,  1,  1,  1,  1,  1,  1, 1,
                                                       1, 1, 1, 1, 1, 1, 1, 1, 1, 1, -1, -1, -1, -1, -1, -1, -1};

inline constexpr SequenceField LITERAL_LENGTHS =
    SequenceField{.max_accuracy = 9, .predefined_accuracy = 6, .predefined = PREDEFINED_LITERAL_LENGTHS}.with_codes(
        0, 16, {1, 1, 1, 1, 2, 2, 3, 3, 4, 6, 7, 8, 9, 10, 11, 12, 13, 14, 15, 16});
inline constexpr SequenceField OFFSETS =
    SequenceField{.max_accuracy = 8, .predefined_accuracy = 5, .predefined = PREDEFINED_OFFSETS}.with_codes(
        1, 1, {1,  2,  3,  4,  5,  6,  7,  8,  9,  10, 11, 12, 13, 14, 15, 16,
               17, 18, 19, 20, 21, 22, 23, 24, 25, 26, 27, 28, 29, 30, 31});
inline constexpr SequenceField MATCH_LENGTHS =
    SequenceField{.max_accuracy = 9, .predefined_accuracy = 6, .predefined = PREDEFINED_MATCH_LENGTHS}.with_codes(
        3, 32, {1, 1, 1, 1, 2, 2, 3, 3, 4, 4, 5, 7, 8, 9, 10, 11, 12, 13, 14, 15, 16});

/// The last three offsets of a frame. The offset values 1 to 3 name them; larger ones are an offset plus 3. After no
/// literals the latest offset would only have made the match before longer, so 1 to 3 then name the second, the third,
/// and the latest less one.
class RepeatOffsets {
 public:
  uint32_t latest() const { return first_; }

  /// The offset that `value` stands for, which becomes the latest. A corrupt value gives 0.
  uint32_t resolve(uint32_t value, bool after_literals) {
    if (value > 3) return push(value - 3);
    switch (value - after_literals) {
      case 0: return first_;
      case 1: std::swap(first_, second_); return first_;
      case 2: return push(third_);
      default: return push(first_ - 1);
    }
  }

  /// The inverse of `resolve`.
  uint32_t encode(uint32_t offset, bool after_literals) {
    const uint32_t value = value_of(offset, after_literals);
    resolve(value, after_literals);
    return value;
  }

 private:
  uint32_t value_of(uint32_t offset, bool after_literals) const {
    if (offset == first_ && after_literals) return 1;
    if (offset == second_) return 1 + after_literals;
    if (offset == third_) return 2 + after_literals;
    if (offset == first_ - 1 && !after_literals) return 3;
    return offset + 3;
  }

  uint32_t push(uint32_t offset) {
    third_ = second_;
    second_ = first_;
    return first_ = offset;
  }

  uint32_t first_ = 1;
  uint32_t second_ = 4;
  uint32_t third_ = 8;
};

}  // namespace zop::zstd
