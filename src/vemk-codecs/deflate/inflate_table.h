#pragma once

#include "vemk-codecs/deflate/format.h"

namespace zop::deflate {

/// What a code stands for, packed into a word so that one load fetches it.
class Meaning {
 public:
  enum Kind : uint32_t {
    Unknown = 0,      ///< a code too long for the lookup, or none at all
    Plain = 1 << 12,  ///< a literal, or a symbol of the code of the code lengths
    Range = 1 << 13,  ///< a match length or a distance
    End = 1 << 14,
    Reserved = 1 << 15,
  };

  Meaning() = default;
  constexpr Meaning(Kind kind, ValueRange range = {}) : word_(uint32_t{range.base} << 16 | kind | range.extra_bits) {}

  constexpr Meaning with_code_length(unsigned length) const {
    Meaning coded = *this;
    coded.word_ += length << 8 | length;
    return coded;
  }

  bool is(Kind kind) const { return (word_ & kind) != 0; }
  bool known() const { return word_ != 0; }
  unsigned base() const { return word_ >> 16; }
  unsigned code_length() const { return word_ >> 8 & 0xF; }

  /// The length of the code and its extra bits together.
  unsigned bit_count() const { return word_ & 0x3F; }

  /// The value of the code and extra bits with which `bits` begin.
  size_t value(uint64_t bits) const { return base() + ((bits & ((uint64_t{1} << bit_count()) - 1)) >> code_length()); }

 private:
  uint32_t word_;
};

/// Decodes one Huffman code: in one step if it has at most `LOOKUP_BITS` bits, else bit by bit.
template <unsigned LOOKUP_BITS>
class InflateTable {
 public:
  /// False if there are more codes than their lengths allow. Fewer are accepted: the unused ones fail when met.
  bool build(Bytes lengths, std::span<const Meaning> meanings) {
    counts_ = {};
    for (const uint8_t length : lengths) ++counts_[length];
    std::array<size_t, MAX_CODE_BITS + 2> next{};
    int unused = 1;
    for (size_t length = 1; length <= MAX_CODE_BITS; ++length) {
      unused = 2 * unused - counts_[length];
      if (unused < 0) return false;
      next[length + 1] = next[length] + counts_[length];
    }
    for (size_t symbol = 0; symbol < lengths.size(); ++symbol) {
      if (const uint8_t length = lengths[symbol]) sorted_[next[length]++] = meanings[symbol].with_code_length(length);
    }
    fill_lookup();
    return true;
  }

  /// Unknown also for the long codes.
  Meaning look_up(uint64_t bits) const { return lookup_[bits % lookup_.size()]; }

  Meaning decode(uint64_t bits) const {
    const Meaning meaning = look_up(bits);
    return meaning.known() ? meaning : decode_long(bits);
  }

 private:
  /// A table for one more bit is the table so far, twice, and the codes of that length.
  void fill_lookup() {
    lookup_[0] = Meaning::Unknown;
    uint32_t code = 0;
    const Meaning* meaning = sorted_.data();
    for (unsigned length = 1; length <= LOOKUP_BITS; ++length, code <<= 1) {
      const size_t filled = size_t{1} << (length - 1);
      std::copy_n(lookup_.begin(), filled, lookup_.begin() + filled);
      for (size_t left = counts_[length]; left > 0; --left) lookup_[reversed_code(code++, length)] = *meaning++;
    }
    first_long_code_ = code;
    first_long_index_ = static_cast<size_t>(meaning - sorted_.data());
  }

  [[gnu::noinline]] Meaning decode_long(uint64_t bits) const {
    const uint32_t longest = reversed_code(static_cast<uint32_t>(bits), 16);
    uint32_t first = first_long_code_;
    size_t index = first_long_index_;
    for (unsigned length = LOOKUP_BITS + 1; length <= MAX_CODE_BITS; ++length) {
      const uint32_t rank = (longest >> (16 - length)) - first;
      if (rank < counts_[length]) return sorted_[index + rank];
      index += counts_[length];
      first = (first + counts_[length]) << 1;
    }
    return Meaning::Unknown;
  }

  std::array<Meaning, size_t{1} << LOOKUP_BITS> lookup_;
  std::array<Meaning, FIXED_LITERAL_LENGTHS.size()> sorted_;  ///< by code length, then by symbol
  std::array<uint16_t, MAX_CODE_BITS + 1> counts_;
  uint32_t first_long_code_;
  size_t first_long_index_;
};

}  // namespace zop::deflate
