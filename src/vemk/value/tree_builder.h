// What the readers of all formats share for building values quickly and compactly.
#pragma once

#include <algorithm>
#include <array>
#include <cstdlib>
#include <memory>
#include <new>
#include <span>

#include "platform/arithmetic.h"
#include "vemk/value/value.h"

namespace zop {

/// Lets equal short texts, above all the keys of records, share one allocation. A collision only costs a copy.
class KeyCache {
 public:
  String get(std::string_view text) {
    if (text.empty() || text.size() > MAX_LENGTH) return String(text);
    String& slot = slots_[slot_of(text)];
    if (!same_short_text(slot.view(), text)) [[unlikely]]
      slot = String(text);
    return slot;
  }

 private:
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

/// The items of the containers that are still open. Items are moved as bytes (see `Block`), so the stack grows by
/// `realloc`, and a finished container takes its items over in one copy, without a move and a destructor for each.
template <class Item>
class ScratchStack {
 public:
  ScratchStack() = default;
  ScratchStack(const ScratchStack&) = delete;
  ScratchStack& operator=(const ScratchStack&) = delete;
  ~ScratchStack() {
    clear();
    std::free(items_);
  }

  size_t size() const { return size_; }

  template <class... Parts>
  [[gnu::always_inline]] void push(Parts&&... parts) {
    if (size_ == capacity_) [[unlikely]]
      grow();
    new (items_ + size_) Item{std::forward<Parts>(parts)...};
    ++size_;
  }

  /// Builds a container from the items above `mark`, which it takes over as bytes, and then forgets them.
  template <class Container>
  Container finish(size_t mark) {
    Container container = Container::relocated_from(std::span(items_ + mark, size_ - mark));
    size_ = mark;
    return container;
  }

  void clear() {
    std::destroy_n(items_, size_);
    size_ = 0;
  }

  /// Empties the stack, and gives its room back if that is more than `kept_capacity` items.
  void clear_and_trim(size_t kept_capacity) {
    clear();
    if (capacity_ <= kept_capacity) return;
    std::free(items_);
    items_ = nullptr;
    capacity_ = 0;
  }

 private:
  [[gnu::noinline]] void grow() {
    constexpr size_t MIN_CAPACITY = 64;
    const size_t capacity = std::max(MIN_CAPACITY, saturating_mul<size_t>(capacity_, 2));
    void* grown = std::realloc(static_cast<void*>(items_), saturating_mul(capacity, sizeof(Item)));
    if (!grown) throw std::bad_alloc();
    items_ = static_cast<Item*>(grown);
    capacity_ = capacity;
  }

  Item* items_ = nullptr;
  size_t size_ = 0;
  size_t capacity_ = 0;
};

/// Gathers the items of the containers that are still open, so that each is allocated once, at its final size. Note
/// the mark where a container opens, push its items, and finish it with that mark.
class TreeBuilder {
 public:
  String key(std::string_view text) { return keys_.get(text); }

  size_t array_mark() const { return items_.size(); }
  void push_item(Value item) { items_.push(std::move(item)); }
  Array finish_array(size_t mark) { return items_.finish<Array>(mark); }

  size_t object_mark() const { return entries_.size(); }
  void push_entry(String key, Value value) { entries_.push(std::move(key), std::move(value)); }
  /// Keeps repeated keys.
  ObjectMap finish_object(size_t mark) { return entries_.finish<ObjectMap>(mark); }

  /// Forgets the containers that a failed read left open.
  void reset() {
    items_.clear();
    entries_.clear();
  }

  /// The same, and gives back the room that a large value took, for a builder that outlives its read.
  void reset_and_trim() {
    items_.clear_and_trim(KEPT_ITEMS);
    entries_.clear_and_trim(KEPT_ITEMS);
  }

 private:
  static constexpr size_t KEPT_ITEMS = size_t{1} << 16;

  KeyCache keys_;
  ScratchStack<Value> items_;
  ScratchStack<Entry> entries_;
};

}  // namespace zop
