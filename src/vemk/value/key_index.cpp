#include "vemk/value/key_index.h"

#include <bit>

#include "platform/hash.h"
#include "vemk/value/value.h"

namespace zop {
namespace {

// A slot holds the top bits of the key's hash above the entry's position plus one. The top bits also choose where a
// key belongs, so that a table of up to 2^HASH_BITS slots can grow, and close up after a removal, from its own slots,
// without a look at the keys.
constexpr int POSITION_BITS = 36;
constexpr int HASH_BITS = 64 - POSITION_BITS;
constexpr uint64_t POSITION_MASK = (uint64_t{1} << POSITION_BITS) - 1;

// Moving a few entries costs a hash and a probe each, some forty times a step of one pass over the table.
constexpr size_t SLOTS_PER_MOVED_ENTRY = 32;

size_t position_in(uint64_t slot) { return (slot & POSITION_MASK) - 1; }

}  // namespace

KeyIndex::KeyIndex(std::span<const Entry> entries, size_t first) : slots_(std::bit_ceil(2 * (entries.size() - first))) {
  for (size_t position = first; position < entries.size(); ++position) add(entries, position);
}

size_t KeyIndex::home(uint64_t hash) const {
  // Two shifts, as a table of one slot would need a shift by 64.
  return static_cast<size_t>(hash >> 1 >> (63 - std::countr_zero(slots_.size())));
}

size_t KeyIndex::home_of(std::span<const Entry> entries, uint64_t slot) const {
  if (std::countr_zero(slots_.size()) <= HASH_BITS) return home(slot);
  return home(keyed_hash(entries[position_in(slot)].key));
}

std::optional<size_t> KeyIndex::find(std::span<const Entry> entries, std::string_view key) const {
  const uint64_t slot = slots_[probe(entries, key, keyed_hash(key))];
  if (slot == 0) return std::nullopt;
  return position_in(slot);
}

void KeyIndex::add_last(std::span<const Entry> entries) {
  if (2 * entries.size() > slots_.size()) grow(entries, std::bit_ceil(2 * entries.size()));
  add(entries, entries.size() - 1);
}

void KeyIndex::remove(std::span<const Entry> entries, size_t position) {
  const size_t mask = slots_.size() - 1;
  size_t hole = slot_of(position, keyed_hash(entries[position].key));
  // A key further along may move into the hole unless that would put it before the slot where it belongs.
  for (size_t next = (hole + 1) & mask; slots_[next] != 0; next = (next + 1) & mask) {
    const size_t wanted = home_of(entries, slots_[next]);
    if (((next - wanted) & mask) >= ((next - hole) & mask)) {
      slots_[hole] = slots_[next];
      hole = next;
    }
  }
  slots_[hole] = 0;
}

void KeyIndex::move_positions(std::span<const Entry> entries, size_t from, size_t to, ptrdiff_t distance) {
  const auto shift = static_cast<uint64_t>(distance);
  if ((to - from) * SLOTS_PER_MOVED_ENTRY >= slots_.size()) {
    // Without branches, so that it runs at the speed of memory. A free slot reads as a position far beyond `to`.
    for (uint64_t& slot : slots_) slot += position_in(slot) - from < to - from ? shift : 0;
    return;
  }
  // In the order that never gives two slots the same position at once.
  for (size_t i = 0; i < to - from; ++i) {
    const size_t position = distance > 0 ? to - 1 - i : from + i;
    slots_[slot_of(position, keyed_hash(entries[position].key))] += shift;
  }
}

void KeyIndex::move_all_positions_back(size_t distance) {
  for (uint64_t& slot : slots_) {
    if (slot != 0) slot -= distance;
  }
}

size_t KeyIndex::probe(std::span<const Entry> entries, std::string_view key, uint64_t hash) const {
  const size_t mask = slots_.size() - 1;
  for (size_t i = home(hash);; i = (i + 1) & mask) {
    const uint64_t slot = slots_[i];
    if (slot == 0 || ((slot ^ hash) <= POSITION_MASK && entries[position_in(slot)].key == key)) return i;
  }
}

size_t KeyIndex::slot_of(size_t position, uint64_t hash) const {
  const size_t mask = slots_.size() - 1;
  size_t i = home(hash);
  while (slots_[i] == 0 || position_in(slots_[i]) != position) i = (i + 1) & mask;
  return i;
}

void KeyIndex::add(std::span<const Entry> entries, size_t position) {
  const std::string_view key = entries[position].key;
  const uint64_t hash = keyed_hash(key);
  uint64_t& slot = slots_[probe(entries, key, hash)];
  if (slot == 0) {
    slot = (hash & ~POSITION_MASK) | (position + 1);
  } else {
    has_repeats_ = true;
  }
}

void KeyIndex::grow(std::span<const Entry> entries, size_t size) {
  const std::vector<uint64_t> old = std::exchange(slots_, std::vector<uint64_t>(size));
  const size_t mask = size - 1;
  for (const uint64_t slot : old) {
    if (slot == 0) continue;
    size_t i = home_of(entries, slot);
    while (slots_[i] != 0) i = (i + 1) & mask;
    slots_[i] = slot;
  }
}

}  // namespace zop
