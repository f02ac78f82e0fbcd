#include "vemk/value/key_index.h"

#include <bit>

#include "platform/hash.h"
#include "vemk/value/value.h"

namespace zop {
namespace {

// A slot holds the top bits of the key's hash above the entry's position plus one. The top bits also choose where a
// key belongs, so that a table of up to 2^HASH_BITS slots can grow from its own slots, without a look at the keys.
constexpr int POSITION_BITS = 36;
constexpr int HASH_BITS = 64 - POSITION_BITS;
constexpr uint64_t POSITION_MASK = (uint64_t{1} << POSITION_BITS) - 1;

size_t position_in(uint64_t slot) { return (slot & POSITION_MASK) - 1; }

}  // namespace

KeyIndex::KeyIndex(std::span<const Entry> entries) : slots_(std::bit_ceil(2 * entries.size())) {
  for (size_t position = 0; position < entries.size(); ++position) add(entries, position);
}

size_t KeyIndex::home(uint64_t hash) const {
  // Two shifts, as a table of one slot would need a shift by 64.
  return static_cast<size_t>(hash >> 1 >> (63 - std::countr_zero(slots_.size())));
}

std::optional<size_t> KeyIndex::find(std::span<const Entry> entries, std::string_view key) const {
  const uint64_t slot = slots_[probe(entries, key, keyed_hash(key))];
  if (slot == 0) return std::nullopt;
  return position_in(slot);
}

void KeyIndex::add_last(std::span<const Entry> entries) {
  if (2 * entries.size() <= slots_.size()) return add(entries, entries.size() - 1);
  const size_t size = std::bit_ceil(2 * entries.size());
  if (std::countr_zero(size) > HASH_BITS) {
    *this = KeyIndex(entries);
    return;
  }
  const std::vector<uint64_t> old = std::exchange(slots_, std::vector<uint64_t>(size));
  const size_t mask = size - 1;
  for (const uint64_t slot : old) {
    if (slot == 0) continue;
    size_t i = home(slot);
    while (slots_[i] != 0) i = (i + 1) & mask;
    slots_[i] = slot;
  }
  add(entries, entries.size() - 1);
}

size_t KeyIndex::probe(std::span<const Entry> entries, std::string_view key, uint64_t hash) const {
  const size_t mask = slots_.size() - 1;
  for (size_t i = home(hash);; i = (i + 1) & mask) {
    const uint64_t slot = slots_[i];
    if (slot == 0 || ((slot ^ hash) <= POSITION_MASK && entries[position_in(slot)].key == key)) return i;
  }
}

void KeyIndex::add(std::span<const Entry> entries, size_t position) {
  const std::string_view key = entries[position].key;
  const uint64_t hash = keyed_hash(key);
  uint64_t& slot = slots_[probe(entries, key, hash)];
  if (slot == 0) slot = (hash & ~POSITION_MASK) | (position + 1);
}

}  // namespace zop
