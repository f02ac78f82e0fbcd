// The records of an array mostly have the same keys in the same order. Comparing a key with the one that stood in its
// place in the previous object at the same depth is cheaper than hashing it, and shares the text all the same.
#pragma once

#include <vector>

#include "vemk/value/tree_builder.h"

namespace zop {

class KeyTemplate {
 public:
  /// The key `text`, the `index`th of an object at `depth`.
  String get(size_t depth, size_t index, std::string_view text, TreeBuilder& builder) {
    const size_t slot = depth * MAX_KEYS + index;
    if (depth < MAX_DEPTH && index < MAX_KEYS && slot < slots_.size()) [[likely]] {
      if (same_short_text(slots_[slot].view(), text)) return slots_[slot];
    }
    return learn(depth, index, text, builder);
  }

 private:
  [[gnu::noinline]] String learn(size_t depth, size_t index, std::string_view text, TreeBuilder& builder) {
    if (depth >= MAX_DEPTH || index >= MAX_KEYS) return builder.key(text);
    const size_t slot = depth * MAX_KEYS + index;
    if (slot >= slots_.size()) slots_.resize((depth + 1) * MAX_KEYS);
    return slots_[slot] = builder.key(text);
  }

  // Records sit near the top of a document, and have a few dozen members at most.
  static constexpr size_t MAX_DEPTH = 16;
  static constexpr size_t MAX_KEYS = 32;

  std::vector<String> slots_;
};

}  // namespace zop
