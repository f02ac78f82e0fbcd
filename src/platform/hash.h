// Hashing under a key that is drawn anew for each process, so that no input can be made to collide in advance.
#pragma once

#include <cstdint>
#include <functional>
#include <string>
#include <string_view>
#include <unordered_map>

namespace zop {

uint64_t keyed_hash(std::string_view bytes);
uint64_t keyed_hash(uint64_t word);

struct KeyedHash {
  using is_transparent = void;
  size_t operator()(std::string_view bytes) const { return keyed_hash(bytes); }
  size_t operator()(uint64_t word) const { return keyed_hash(word); }
};

/// A hash map whose keys are texts or integers from outside. A `std::string` key can be looked up by a view.
template <class Key, class Mapped>
using HashMap = std::unordered_map<Key, Mapped, KeyedHash, std::equal_to<>>;

}  // namespace zop
