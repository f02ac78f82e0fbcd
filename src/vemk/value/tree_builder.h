// What the readers of all formats share for building values quickly and compactly.
#pragma once

#include <algorithm>
#include <array>
#include <vector>

#include "vemk/value/value.h"

namespace zop {

/// Lets equal short texts, above all the keys of records, share one allocation. A collision only costs a copy.
class KeyCache {
 public:
  String get(std::string_view text) {
    if (text.empty() || text.size() > MAX_LENGTH) return String(text);
    String& slot = slots_[slot_of(text)];
    if (!holds(slot, text)) [[unlikely]]
      slot = String(text);
    return slot;
  }

 private:
  /// Keys are short, so comparing their ends as words is quicker than calling `memcmp`.
  static bool holds(const String& slot, std::string_view text) {
    const std::string_view kept = slot.view();
    const size_t size = text.size();
    if (kept.size() != size) return false;
    const auto ends_match = [&]<class Word>(Word) {
      return load_le<Word>(kept.data()) == load_le<Word>(text.data()) &&
             load_le<Word>(kept.data() + size - sizeof(Word)) == load_le<Word>(text.data() + size - sizeof(Word));
    };
    if (size >= 16) return kept == text;
    if (size >= 8) return ends_match(uint64_t{});
    if (size >= 4) return ends_match(uint32_t{});
    return ends_match(uint8_t{}) && kept[size / 2] == text[size / 2];
  }

  static constexpr size_t MAX_LENGTH = 64;
  static constexpr int SLOT_BITS = 8;

  static size_t slot_of(std::string_view text) {
    const size_t size = text.size();
    const auto byte = [&](size_t i) { return uint64_t{static_cast<uint8_t>(text[i])}; };
    const uint64_t sample = size >= 4 ? uint64_t{load_le<uint32_t>(&text[0])} << 32 | load_le<uint32_t>(&text[size - 4])
                                      : byte(0) << 24 | byte(size / 2) << 16 | byte(size - 1) << 8;
    return (sample + size) * 0x9E3779B97F4A7C15 >> (64 - SLOT_BITS);
  }

  std::array<String, size_t{1} << SLOT_BITS> slots_;
};

/// Gathers the items of the containers that are still open, so that each is allocated once, at its final size. Note
/// the mark where a container opens, push its items, and finish it with that mark.
class TreeBuilder {
 public:
  String key(std::string_view text) { return keys_.get(text); }

  size_t array_mark() const { return items_.size(); }
  void push_item(Value item) { items_.push_back(std::move(item)); }
  Array finish_array(size_t mark) { return finish<Array>(items_, mark); }

  size_t object_mark() const { return entries_.size(); }
  void push_entry(String key, Value value) { entries_.emplace_back(std::move(key), std::move(value)); }
  /// Keeps repeated keys.
  ObjectMap finish_object(size_t mark) { return finish<ObjectMap>(entries_, mark); }

  /// Forgets the containers that a failed read left open.
  void reset() {
    items_.clear();
    entries_.clear();
  }

 private:
  template <class Container, class Item>
  static Container finish(std::vector<Item>& stack, size_t mark) {
    Container container = Container::moved_from(std::span(stack).subspan(mark));
    stack.resize(mark);
    return container;
  }

  KeyCache keys_;
  std::vector<Value> items_;
  std::vector<Entry> entries_;
};

}  // namespace zop
