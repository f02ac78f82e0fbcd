#pragma once

#include <algorithm>
#include <bit>
#include <deque>
#include <memory>
#include <memory_resource>
#include <span>
#include <string_view>
#include <type_traits>

#include "vemk/value/value.h"

namespace zop {

/// Owns every node, list, text and literal of one syntax tree. Nodes have no destructors, so a tree of any depth is
/// released by freeing a few blocks.
class SyntaxArena {
 public:
  template <class T>
  const T* make(T item) {
    return std::construct_at(allocate<T>(1), item);
  }

  /// Extends a list that is empty or was built by this function. Its capacity is the next power of two.
  template <class T>
  void append(std::span<const T>& list, std::type_identity_t<T> item) {
    T* items = const_cast<T*>(list.data());
    if (list.empty() || std::has_single_bit(list.size())) {
      items = allocate<T>(std::bit_ceil(list.size() + 1));
      std::uninitialized_copy(list.begin(), list.end(), items);
    }
    std::construct_at(items + list.size(), item);
    list = {items, list.size() + 1};
  }

  std::string_view keep_text(std::string_view text) {
    char* copy = allocate<char>(text.size());
    copy_bytes(copy, as_bytes(text));
    return {copy, text.size()};
  }

  const Value& keep_value(Value value) { return values_.emplace_back(std::move(value)); }

 private:
  template <class T>
  T* allocate(size_t count) {
    static_assert(std::is_trivially_destructible_v<T>);
    return static_cast<T*>(memory_.allocate(std::max<size_t>(count, 1) * sizeof(T), alignof(T)));
  }

  std::pmr::monotonic_buffer_resource memory_;
  std::deque<Value> values_;
};

}  // namespace zop
