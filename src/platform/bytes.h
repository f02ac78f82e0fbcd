// Views of bytes, and numbers at any alignment in either byte order.
#pragma once

#include <bit>
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <span>
#include <string_view>
#include <type_traits>

namespace zop {

static_assert(std::endian::native == std::endian::little, "typed arrays keep their elements in the machine's order");

using Bytes = std::span<const uint8_t>;
using MutableBytes = std::span<uint8_t>;

inline constexpr size_t KIB = size_t{1} << 10;
inline constexpr size_t MIB = size_t{1} << 20;
inline constexpr size_t GIB = size_t{1} << 30;

inline Bytes as_bytes(std::string_view text) { return {reinterpret_cast<const uint8_t*>(text.data()), text.size()}; }
inline std::string_view as_text(Bytes bytes) { return {reinterpret_cast<const char*>(bytes.data()), bytes.size()}; }

/// `memcpy` that also accepts the null pointer of an empty view.
inline void copy_bytes(void* to, Bytes from) {
  if (!from.empty()) std::memcpy(to, from.data(), from.size());
}

/// `copy_bytes` for the short texts that dominate most documents: a few loads and stores, which may overlap, in
/// place of a call.
inline void copy_short_bytes(uint8_t* to, Bytes from) {
  const size_t size = from.size();
  const uint8_t* bytes = from.data();
  const auto copy_ends = [&]<size_t WIDTH>() {
    std::memcpy(to, bytes, WIDTH);
    std::memcpy(to + size - WIDTH, bytes + size - WIDTH, WIDTH);
  };
  if (size > 32) return copy_bytes(to, from);
  if (size >= 16) return copy_ends.template operator()<16>();
  if (size >= 8) return copy_ends.template operator()<8>();
  if (size >= 4) return copy_ends.template operator()<4>();
  if (size == 0) return;
  to[0] = bytes[0];
  to[size / 2] = bytes[size / 2];
  to[size - 1] = bytes[size - 1];
}

/// The `size` items from `offset` on, or as many of them as there are.
template <class T>
std::span<T> piece_of(std::span<T> items, size_t offset, size_t size) {
  return items.subspan(offset, size < items.size() - offset ? size : items.size() - offset);
}

/// Reverses the bytes of a number of any type.
template <class T>
T swap_bytes(T value) {
  if constexpr (!std::is_integral_v<T>) {
    using Bits = std::conditional_t<sizeof(T) == 2, uint16_t, std::conditional_t<sizeof(T) == 4, uint32_t, uint64_t>>;
    return std::bit_cast<T>(std::byteswap(std::bit_cast<Bits>(value)));
  } else {
    return std::byteswap(value);
  }
}

template <class T>
T load_le(const void* from) {
  T value;
  std::memcpy(&value, from, sizeof value);
  return value;
}

template <class T>
T load_be(const void* from) {
  return swap_bytes(load_le<T>(from));
}

template <class T>
void store_le(void* to, T value) {
  std::memcpy(to, &value, sizeof value);
}

template <class T>
void store_be(void* to, T value) {
  store_le(to, swap_bytes(value));
}

/// `text.starts_with(prefix)` for a prefix known when compiling, which becomes a few compares instead of a call.
[[gnu::always_inline]] inline bool starts_with_bytes(std::string_view text, std::string_view prefix) {
  return text.size() >= prefix.size() && std::memcmp(text.data(), prefix.data(), prefix.size()) == 0;
}

/// Whether two texts are equal. Most keys and strings are short, and comparing their ends as words is quicker than
/// calling `memcmp`.
inline bool same_short_text(std::string_view kept, std::string_view text) {
  const size_t size = text.size();
  if (kept.size() != size) return false;
  const auto ends_match = [&]<class Word>(Word) {
    return load_le<Word>(kept.data()) == load_le<Word>(text.data()) &&
           load_le<Word>(kept.data() + size - sizeof(Word)) == load_le<Word>(text.data() + size - sizeof(Word));
  };
  if (size >= 16) return kept == text;
  if (size >= 8) return ends_match(uint64_t{});
  if (size >= 4) return ends_match(uint32_t{});
  return size == 0 || (ends_match(uint8_t{}) && kept[size / 2] == text[size / 2]);
}

}  // namespace zop
