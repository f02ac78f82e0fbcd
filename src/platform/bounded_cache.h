#pragma once

#include <string>
#include <unordered_map>
#include <utility>

#include "platform/hash.h"

namespace zop {

/// Remembers what was made from texts, such as compiled patterns. When it is full it forgets everything.
template <class T, class Key = std::string, class Hash = KeyedHash>
class BoundedCache {
 public:
  /// Null if the key is not known. What this and `add` give lasts until the next `add`.
  const T* find(const auto& key) const {
    const auto found = entries_.find(key);
    return found == entries_.end() ? nullptr : &found->second;
  }

  const T& add(const auto& key, T made) {
    if (entries_.size() == CAPACITY) entries_.clear();
    return entries_.emplace(Key(key), std::move(made)).first->second;
  }

 private:
  static constexpr size_t CAPACITY = 256;

  std::unordered_map<Key, T, Hash, std::equal_to<>> entries_;
};

}  // namespace zop
