#pragma once

#include "vemk-codecs/lz4/lz4.h"

namespace zop::lz4 {

// Positions and lengths are signed: the limits near the end of a short block lie before its start.
inline constexpr ptrdiff_t MIN_MATCH = 4;
inline constexpr ptrdiff_t MAX_OFFSET = 65535;

/// The value of half a token that says that more bytes follow.
inline constexpr ptrdiff_t LONG_COUNT = 15;

/// The last bytes of the data are always literals, and no match starts within `MATCHLESS_TAIL` of the end.
inline constexpr ptrdiff_t LAST_LITERALS = 5;
inline constexpr ptrdiff_t MATCHLESS_TAIL = 12;

inline CodecResult<void> check_input_size(Bytes input) {
  if (input.size() > LZ4_MAX_INPUT_BYTES) return codec_error("the input is too large for an LZ4 block");
  return {};
}

}  // namespace zop::lz4
