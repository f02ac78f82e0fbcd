// Several texts in one fuzz input, split at NUL bytes.
#pragma once

#include <array>
#include <cstdint>
#include <string_view>

namespace zop {

/// The first N - 1 texts end at a NUL; the last takes the rest. Missing ones are empty.
template <size_t N>
std::array<std::string_view, N> split_input(const uint8_t* data, size_t size) {
  std::array<std::string_view, N> parts;
  std::string_view rest(reinterpret_cast<const char*>(data), size);
  for (size_t i = 0; i + 1 < N; ++i) {
    const size_t end = rest.find('\0');
    parts[i] = rest.substr(0, end);
    rest = end == std::string_view::npos ? std::string_view() : rest.substr(end + 1);
  }
  parts[N - 1] = rest;
  return parts;
}

}  // namespace zop
