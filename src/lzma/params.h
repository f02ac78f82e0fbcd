#pragma once

#include "lzma/model.h"

namespace zop::lzma {

inline constexpr int DEFAULT_LEVEL = 6;
inline constexpr uint32_t MIN_DICT_SIZE = 4 * KIB;

/// Positions are 32 bits wide and count from 1.
inline constexpr size_t MAX_INPUT_SIZE = UINT32_MAX - 1;

/// What the encoder is to spend on an input.
struct LzmaParams {
  uint32_t dict_size;  ///< the largest distance
  uint32_t nice_len;   ///< a match of this length, `MAX_MATCH` at most, is taken without a look at the alternatives
  uint32_t cut_value;  ///< the most candidates that are tried at one position
  Properties properties;

  /// Levels run from 1 to 9; one below 1 is the default.
  static LzmaParams for_level(int level, size_t input_size);
};

/// Headers describe dictionaries of 4, 6, 8, 12, 16, 24 ... KiB, numbered from 0.
constexpr uint64_t dict_size_of_code(uint8_t code) { return uint64_t{2U + code % 2} << (code / 2 + 11); }

/// The first code whose size is at least `dict_size`.
constexpr uint8_t dict_size_code(uint32_t dict_size) {
  uint8_t code = 0;
  while (dict_size_of_code(code) < dict_size) ++code;
  return code;
}

}  // namespace zop::lzma
