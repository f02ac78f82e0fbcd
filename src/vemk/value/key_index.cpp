#include "vemk/value/key_index.h"

#include <algorithm>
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

// Removals are taken in by a pass over the table once there are this many, or one for every so many slots: each
// costs a pass over that many slots, and each lookup a search among the removals noted.
constexpr size_t MIN_REMOVALS_PER_PASS = 16;
constexpr size_t SLOTS_PER_REMOVAL = 256;

size_t slot_position(uint64_t slot) { return (slot & POSITION_MASK) - 1; }

}  // namespace

KeyIndex::KeyIndex(std::span<const Entry> entries) : slots_(std::bit_ceil(2 * entries.size())) {
  for (size_t position = 0; position < entries.size(); ++position) add(entries, entries[position].key, position);
}

size_t KeyIndex::home(uint64_t hash) const {
  // Two shifts, as a table of one slot would need a shift by 64.
  return static_cast<size_t>(hash >> 1 >> (63 - std::countr_zero(slots_.size())));
}

size_t KeyIndex::home_of(std::span<const Entry> entries, uint64_t slot) const {
  if (std::countr_zero(slots_.size()) <= HASH_BITS) return home(slot);
  return home(keyed_hash(entries[position_of(slot)].key));
}

size_t KeyIndex::position_of(uint64_t slot) const {
  const size_t position = slot_position(slot);
  if (removed_.empty()) return position;
  return position - static_cast<size_t>(std::ranges::lower_bound(removed_, position) - removed_.begin());
}

std::optional<size_t> KeyIndex::find(std::span<const Entry> entries, std::string_view key) const {
  const uint64_t slot = slots_[probe(entries, key, keyed_hash(key))];
  if (slot == 0) return std::nullopt;
  return position_of(slot);
}

void KeyIndex::add_last(std::span<const Entry> entries) {
  if (2 * entries.size() > slots_.size()) grow(entries, std::bit_ceil(2 * entries.size()));
  // Every removal noted lies before the new entry.
  add(entries, entries.back().key, entries.size() - 1 + removed_.size());
}

void KeyIndex::remove(std::span<const Entry> entries, size_t position) {
  const std::string_view key = entries[position].key;
  const size_t mask = slots_.size() - 1;
  size_t hole = probe(entries, key, keyed_hash(key));
  const size_t removed = slot_position(slots_[hole]);
  // A key further along may move into the hole unless that would put it before the slot where it belongs.
  for (size_t next = (hole + 1) & mask; slots_[next] != 0; next = (next + 1) & mask) {
    const size_t wanted = home_of(entries, slots_[next]);
    if (((next - wanted) & mask) >= ((next - hole) & mask)) {
      slots_[hole] = slots_[next];
      hole = next;
    }
  }
  slots_[hole] = 0;
  removed_.insert(std::ranges::upper_bound(removed_, removed), removed);
  if (removed_.size() >= std::max(MIN_REMOVALS_PER_PASS, slots_.size() / SLOTS_PER_REMOVAL)) take_in_removals();
}

size_t KeyIndex::probe(std::span<const Entry> entries, std::string_view key, uint64_t hash) const {
  const size_t mask = slots_.size() - 1;
  for (size_t i = home(hash);; i = (i + 1) & mask) {
    const uint64_t slot = slots_[i];
    if (slot == 0 || ((slot ^ hash) <= POSITION_MASK && entries[position_of(slot)].key == key)) return i;
  }
}

void KeyIndex::add(std::span<const Entry> entries, std::string_view key, size_t slot_position) {
  const uint64_t hash = keyed_hash(key);
  uint64_t& slot = slots_[probe(entries, key, hash)];
  if (slot == 0) {
    slot = (hash & ~POSITION_MASK) | (slot_position + 1);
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

void KeyIndex::take_in_removals() {
  for (uint64_t& slot : slots_) {
    if (slot != 0) slot -= slot_position(slot) - position_of(slot);
  }
  removed_.clear();
}

}  // namespace zop
