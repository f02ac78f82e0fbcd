#pragma once

#include <string>
#include <unordered_map>
#include <utility>

#include "platform/hash.h"

namespace zop {

/// Remembers what was made from texts, such as compiled patterns. It holds at most `Capacity` entries: when it is full
/// it forgets everything.
template <class T, class Key = std::string, class Hash = KeyedHash, size_t Capacity = 256>
class BoundedCache {
 public:
  /// Null if the key is not known. What this and `add` give lasts until the next `add`.
  const T* find(const auto& key) const {
    const auto found = entries_.find(key);
    return found == entries_.end() ? nullptr : &found->second;
  }

  const T& add(const auto& key, T made) {
    if (entries_.size() == Capacity) entries_.clear();
    return entries_.emplace(Key(key), std::move(made)).first->second;
  }

 private:
  std::unordered_map<Key, T, Hash, std::equal_to<>> entries_;
};

}  // namespace zop
