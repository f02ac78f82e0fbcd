#pragma once

#include <algorithm>
#include <array>
#include <bit>
#include <cstdint>

#include "platform/arithmetic.h"

namespace zop::zstd {

inline constexpr uint32_t MIN_WINDOW_LOG = 10;

struct LevelParams {
  uint32_t depth;  ///< how many earlier positions with the same hash are tried
  bool lazy;       ///< whether a match gives way to a better one at the next byte
  uint32_t window_log;
  uint32_t hash_log;
  uint32_t nice_length;  ///< a match of this length ends the search
  uint32_t min_match;

  size_t window_size() const { return size_t{1} << window_log; }

  /// The same with a window and a hash table no larger than content of this size can use.
  LevelParams fitted_to(size_t size) const {
    LevelParams params = *this;
    params.window_log = std::clamp<uint32_t>(std::bit_width(saturating_sub(size, 1)), MIN_WINDOW_LOG, window_log);
    params.hash_log = std::min(params.window_log + 1, hash_log);
    return params;
  }
};

inline constexpr std::array<LevelParams, 19> LEVELS = {{
    {1, false, 19, 16, 32, 6},        // 1
    {2, false, 20, 17, 48, 5},        // 2
    {4, true, 21, 17, 64, 5},         // 3
    {8, true, 21, 18, 64, 5},         // 4
    {16, true, 21, 18, 96, 5},        // 5
    {32, true, 22, 19, 128, 5},       // 6
    {48, true, 22, 19, 128, 5},       // 7
    {64, true, 22, 19, 192, 5},       // 8
    {96, true, 22, 20, 256, 5},       // 9
    {128, true, 23, 20, 256, 5},      // 10
    {192, true, 23, 20, 384, 5},      // 11
    {256, true, 23, 20, 512, 5},      // 12
    {384, true, 23, 20, 1024, 5},     // 13
    {512, true, 23, 20, 2048, 5},     // 14
    {768, true, 23, 20, 4096, 5},     // 15
    {1024, true, 23, 20, 8192, 4},    // 16
    {1536, true, 23, 20, 16384, 4},   // 17
    {2048, true, 23, 20, 131072, 4},  // 18
    {4096, true, 23, 20, 131072, 4},  // 19
}};

inline const LevelParams& level_params(int level) { return LEVELS[std::clamp<int>(level, 1, LEVELS.size()) - 1]; }

}  // namespace zop::zstd
