#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <span>
#include <string_view>
#include <vector>

namespace zop {

struct Entry;

/// Finds the first entry with a given key in a large object: an open-addressed table that is at most half full. It
/// holds positions only, so each call is given the object's entries. A position counts from the start of the
/// object's block, and `entries` spans the block up to its last entry; the places before `first` are empty.
class KeyIndex {
 public:
  KeyIndex(std::span<const Entry> entries, size_t first);

  std::optional<size_t> find(std::span<const Entry> entries, std::string_view key) const;

  /// Whether some key was seen twice, so that a position found is not all there is to that key.
  bool has_repeats() const { return has_repeats_; }

  /// Takes note of the entry that was just appended.
  void add_last(std::span<const Entry> entries);

  /// Forgets the key of the entry at `position`, which no other entry has. The entry must still be there.
  void remove(std::span<const Entry> entries, size_t position);

  /// Takes note that the entries from `from` up to `to` are about to move by `distance` places, which is 1 or -1;
  /// the places that they move into hold no key that the table knows.
  void move_positions(std::span<const Entry> entries, size_t from, size_t to, ptrdiff_t distance);

  /// Takes note that every entry moved towards the start by `distance` places.
  void move_all_positions_back(size_t distance);

 private:
  /// Where a key with this hash belongs, if that slot is free.
  size_t home(uint64_t hash) const;
  /// Where the key of an occupied slot belongs.
  size_t home_of(std::span<const Entry> entries, uint64_t slot) const;
  /// The slot that holds `key`, or the free one where it belongs.
  size_t probe(std::span<const Entry> entries, std::string_view key, uint64_t hash) const;
  /// The slot of the entry at `position`, whose key has this hash.
  size_t slot_of(size_t position, uint64_t hash) const;
  void add(std::span<const Entry> entries, size_t position);
  void grow(std::span<const Entry> entries, size_t size);

  /// 0 when free, else the top bits of the key's hash above its entry's position plus one.
  std::vector<uint64_t> slots_;
  bool has_repeats_ = false;
};

}  // namespace zop
