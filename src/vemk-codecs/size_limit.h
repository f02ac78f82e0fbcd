#pragma once

#include <algorithm>

#include "platform/bytes.h"

namespace zop {

/// How far compressed data may expand when nobody has said how large the result should be.
inline constexpr size_t DEFAULT_SIZE_LIMIT = GIB;

/// A limit that leaves room for `size` bytes, and is never below the default.
constexpr size_t at_least_default_limit(size_t size) { return std::max(size, DEFAULT_SIZE_LIMIT); }

/// For the decoders that are held to the expected size itself, which is 0 when not known.
constexpr size_t expected_or_default_limit(size_t expected_size) {
  return expected_size > 0 ? expected_size : DEFAULT_SIZE_LIMIT;
}

}  // namespace zop
