/*
 * Picks a preset by level and shrinks its dictionary towards the input size.
 */
#include "lzma/params.h"

namespace zop::lzma {

LzmaParams LzmaParams::for_level(int level, size_t input_size) {
  static constexpr LzmaParams LEVELS[] = {
      {256 * KIB, 32, 32}, {1 * MIB, 32, 32},  {4 * MIB, 32, 32},  {8 * MIB, 32, 32},  {16 * MIB, 32, 32},
      {32 * MIB, 32, 32},  {32 * MIB, 64, 48}, {64 * MIB, 64, 48}, {64 * MIB, 64, 48},
  };
  // Level 12 counts as 9, the last row.
  LzmaParams params = LEVELS[std::min<size_t>(level < 1 ? DEFAULT_LEVEL : level, std::size(LEVELS)) - 1];
  // No match reaches back past the input's start, so 1 MiB at level 6 gets 1 MiB, not 32.
  params.dict_size = static_cast<uint32_t>(std::clamp<size_t>(input_size, MIN_DICT_SIZE, params.dict_size));
  return params;
}

}  // namespace zop::lzma
