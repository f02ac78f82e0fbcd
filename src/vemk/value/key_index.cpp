#include "vemk/value/key_index.h"

#include <bit>

#include "platform/hash.h"
#include "vemk/value/value.h"

namespace zop {
namespace {

constexpr uint64_t POSITION_MASK = (uint64_t{1} << 40) - 1;

size_t position_in(uint64_t slot) { return (slot & POSITION_MASK) - 1; }

}  // namespace

KeyIndex::KeyIndex(std::span<const Entry> entries) : slots_(std::bit_ceil(2 * entries.size())) {
  for (size_t position = 0; position < entries.size(); ++position) add(entries, position);
}

std::optional<size_t> KeyIndex::find(std::span<const Entry> entries, std::string_view key) const {
  const uint64_t slot = slots_[probe(entries, key, keyed_hash(key))];
  if (slot == 0) return std::nullopt;
  return position_in(slot);
}

void KeyIndex::add_last(std::span<const Entry> entries) {
  if (2 * entries.size() > slots_.size()) {
    *this = KeyIndex(entries);
  } else {
    add(entries, entries.size() - 1);
  }
}

size_t KeyIndex::probe(std::span<const Entry> entries, std::string_view key, uint64_t hash) const {
  const size_t mask = slots_.size() - 1;
  for (size_t i = hash & mask;; i = (i + 1) & mask) {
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
