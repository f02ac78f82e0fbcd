/*
 * Implements the copy-on-write containers behind `Value` and the functions that build and edit
 * them. Edits go through `reserve_extra`, `add_items` or `unique_items`, which swap a shared block
 * for a private one before anything is written. The header counts the items, the spare room behind
 * them and, for objects, the gap before them, so removals at either end stay cheap. An object may
 * also carry a key index, built on the first search of a large map; later edits either keep it in
 * step or discard it.
 */
#include "vemk/value/value.h"

#include <algorithm>
#include <cstring>

#include "platform/arithmetic.h"
#include "vemk/value/key_index.h"

namespace zop {

template <class Item, class Header, ValueKind KIND>
void Sequence<Item, Header, KIND>::make_room(size_t extra) {
  // A sole owner's block is grown together with its front gap. A shared or absent block takes the
  // path below, where the fresh header starts with no gap and no index.
  constexpr BlockLayout LAYOUT{sizeof(Header), sizeof(Item)};
  if (body_ && body_->is_unique()) {
    body_ = grow_block(header(), LAYOUT, extra, header()->front_gap);
    return;
  }
  Sequence copy;
  // Five shared items and an `extra` of 3 give room for 8, with size 5 and spare 3. The move at
  // the end drops this owner's reference to the old block.
  copy.body_ = new (allocate_block(LAYOUT, saturating_add(size(), extra))) Header;
  std::uninitialized_copy(begin(), end(), copy.items());
  copy.header()->size = size();
  copy.header()->spare = saturating_cast<uint32_t>(extra);
  *this = std::move(copy);
}

template <class Item, class Header, ValueKind KIND>
void Sequence<Item, Header, KIND>::truncate(size_t size) {
  // `size` must not exceed the current size, or `subspan` is out of range. A sequence without a
  // block yields an empty span and returns before `header()` is touched.
  const std::span<Item> removed = unique_items().subspan(size);
  if (removed.empty()) return;
  std::ranges::destroy(removed);
  header()->size = size;
  header()->spare = saturating_cast<uint32_t>(header()->spare + removed.size());
}

template <class Item, class Header, ValueKind KIND>
void Sequence<Item, Header, KIND>::relocate_items(std::span<Item> items) {
  constexpr BlockLayout LAYOUT{sizeof(Header), sizeof(Item)};
  if (items.empty()) return;
  Header* block = new (allocate_block(LAYOUT, items.size())) Header;
  block->size = items.size();
  // Ownership travels with the bytes, so no reference count changes. That is why the caller must
  // not destroy the originals: each payload would be released twice.
  std::memcpy(static_cast<void*>(block + 1), items.data(), items.size_bytes());
  body_ = block;
}

// The member templates above are defined only in this source file, so these instantiations provide
// them to the rest of the program.
template class Sequence<Value, Block, ValueKind::Array>;
template class Sequence<Entry, ObjectHeader, ValueKind::Object>;

Array::Array(std::initializer_list<Value> values) { append(values); }

Array Array::copy_of(std::span<const Value> values) {
  Array array;
  array.append(values);
  return array;
}

Array Array::moved_from(std::span<Value> values) {
  Array array;
  array.add_items(values.size(), [&](Value* slots) { std::uninitialized_move(values.begin(), values.end(), slots); });
  return array;
}

Array Array::relocated_from(std::span<Value> values) {
  Array array;
  array.relocate_items(values);
  return array;
}

void Array::append(std::span<const Value> values) {
  // `reserve_extra` may move or free the old block before the copy runs, which is why `values`
  // must not point into it. If the array is shared, another owner keeps that block alive.
  add_items(values.size(), [&](Value* slots) { std::uninitialized_copy(values.begin(), values.end(), slots); });
}

void Array::resize(size_t size) {
  if (size <= this->size()) return truncate(size);
  const size_t added = size - this->size();
  add_items(added, [&](Value* slots) { std::uninitialized_default_construct_n(slots, added); });
}

ObjectMap::ObjectMap(std::initializer_list<std::pair<std::string_view, Value>> pairs) {
  reserve_extra(pairs.size());
  // Entries are appended without a search, so repeated keys in the list are kept.
  for (const auto& [key, value] : pairs) object_push_entry(*this, String(key), value);
}

ObjectMap ObjectMap::moved_from(std::span<Entry> entries) {
  ObjectMap map;
  map.add_items(entries.size(), [&](Entry* slots) { std::uninitialized_move(entries.begin(), entries.end(), slots); });
  return map;
}

ObjectMap ObjectMap::relocated_from(std::span<Entry> entries) {
  ObjectMap map;
  map.relocate_items(entries);
  return map;
}

void ObjectMap::erase(std::span<const size_t> positions) {
  if (positions.empty()) return;
  const std::span<Entry> entries = unique_items();
  // Entries before the first removed position stay put; later ones slide down. With five entries
  // and positions 1 and 3, entry 2 goes to slot 1 and entry 4 to slot 2, then `truncate(3)`
  // destroys the last two slots.
  size_t kept = positions.front();
  for (size_t i = kept; i < entries.size(); ++i) {
    if (!positions.empty() && positions.front() == i) {
      positions = positions.subspan(1);
    } else {
      entries[kept++] = std::move(entries[i]);
    }
  }
  truncate(kept);
  // The positions have shifted, so the index no longer matches. A later search of a large map
  // builds a new one.
  delete std::exchange(header()->index, nullptr);
  if (header()->front_gap > size()) close_front_gap();
}

void ObjectMap::erase_key(std::string_view key) {
  std::optional<size_t> found = object_find(*this, key);
  if (!found) return;
  if (!is_unique()) {
    // The copy is searched again, since a copy does not take the index along.
    unique_items();
    found = object_find(*this, key);
  }
  // Without an index, or with repeated keys, all matches are collected. Starting at `*found` is
  // enough, because a lookup returns the first match.
  if (header()->index && !header()->index->has_repeats()) return erase_unique(*found);
  std::vector<size_t> positions;
  for (size_t i = *found; i < size(); ++i) {
    if ((*this)[i].key == key) positions.push_back(i);
  }
  erase(positions);
}

// Needs an unshared block that has an index. Of 20 entries, removing position 3 shifts the three
// before it up by one and widens the gap; removing position 18 shifts only the last one down and
// adds to the spare room.
void ObjectMap::erase_unique(size_t position) {
  ObjectHeader& block = *header();
  // The index is told first, while the entry and its key are still in place.
  block.index->remove(*this, position);
  Entry* const entries = items();
  const size_t after = block.size - 1 - position;
  std::destroy_at(entries + position);
  // Entries hold no pointers to themselves, so they move as bytes; those on the shorter side move.
  if (position < after) {
    std::memmove(static_cast<void*>(entries + 1), entries, position * sizeof(Entry));
    ++block.front_gap;
  } else {
    std::memmove(static_cast<void*>(entries + position), entries + position + 1, after * sizeof(Entry));
    block.spare = saturating_cast<uint32_t>(size_t{block.spare} + 1);
  }
  --block.size;
  // Keeps the gap no larger than the size, so a map that is emptied from the front closes its gap
  // now and then, moving fewer entries than the gap has slots.
  if (block.front_gap > block.size) close_front_gap();
}

void ObjectMap::close_front_gap() {
  ObjectHeader& block = *header();
  // `items()` depends on `front_gap`, so the gap may be cleared only after the move. The ranges
  // can overlap, hence `memmove`.
  std::memmove(static_cast<void*>(base()), items(), block.size * sizeof(Entry));
  block.spare = saturating_cast<uint32_t>(size_t{block.spare} + block.front_gap);
  block.front_gap = 0;
}

// Threads that share the map may each build an index; the first to finish wins.
const KeyIndex& ObjectMap::index() const {
  const std::atomic_ref slot(header()->index);
  KeyIndex* known = slot.load(std::memory_order_acquire);
  if (known) return *known;
  auto built = std::make_unique<KeyIndex>(*this);
  // If another thread was faster, the exchange stores its pointer in `known`, and `built` frees
  // the losing index on return. Needs a map that has a block.
  return slot.compare_exchange_strong(known, built.get(), std::memory_order_acq_rel) ? *built.release() : *known;
}

std::optional<size_t> object_find(const ObjectMap& map, std::string_view key) {
  constexpr size_t MAX_SCANNED_ENTRIES = 15;
  // Up to 15 entries are compared one by one; from 16 on the index is used, and built if need be.
  if (map.size() > MAX_SCANNED_ENTRIES) return map.index().find(map, key);
  for (const Entry& entry : map) {
    if (same_short_text(entry.key, key)) return &entry - map.begin();
  }
  return std::nullopt;
}

void object_push_entry(ObjectMap& map, String key, Value value) {
  map.add_items(1, [&](Entry* slot) { new (slot) Entry{std::move(key), std::move(value)}; });
  // The entry must already be in the map when the index learns of it. If the map was shared,
  // `add_items` has moved it to a copy without an index, and there is nothing to update.
  if (KeyIndex* index = map.header()->index) index->add_last(map);
}

void object_insert(ObjectMap& map, String key, Value value) {
  if (const std::optional<size_t> position = object_find(map, key)) {
    // The position stays valid even if this takes a private copy, since copies keep the order.
    map.mutable_value(*position) = std::move(value);
  } else {
    object_push_entry(map, std::move(key), std::move(value));
  }
}

void value_object_insert(Value& target, std::string_view key, Value value) {
  if (target.is_null()) target = ObjectMap();
  if (target.is_object()) object_insert(target.object(), String(key), std::move(value));
}

Value bignum_from_str(std::string_view text) {
  Value value = String(text);
  // The payload remains a string and only the tag changes, so `text()` reads a big number just as
  // it reads a string.
  value.tag_ = Value::tag_of(ValueKind::Bignum);
  return value;
}

Value extension_new(int64_t type, ByteBuffer data) {
  return Value(ValueKind::Extension, new Boxed<Extension>{{}, {type, std::move(data)}});
}

}  // namespace zop
