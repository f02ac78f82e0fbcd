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
/// holds positions only, so each call is given the object's entries.
///
/// A removal does not rewrite the positions of the entries after it: it notes the removed position instead, and
/// a position read from the table is less the number of removals noted below it. Once the notes are many, one pass
/// over the table takes them in.
class KeyIndex {
 public:
  explicit KeyIndex(std::span<const Entry> entries);

  std::optional<size_t> find(std::span<const Entry> entries, std::string_view key) const;

  /// Whether some key was seen twice, so that a position found is not all there is to that key.
  bool has_repeats() const { return has_repeats_; }

  /// Takes note of the entry that was just appended.
  void add_last(std::span<const Entry> entries);

  /// Forgets the entry at `position`, whose key no other entry has; the entries after it are about to move back by
  /// one place. The entry must still be there.
  void remove(std::span<const Entry> entries, size_t position);

 private:
  /// Where a key with this hash belongs, if that slot is free.
  size_t home(uint64_t hash) const;
  /// Where the key of an occupied slot belongs.
  size_t home_of(std::span<const Entry> entries, uint64_t slot) const;
  /// The position of the entry of an occupied slot.
  size_t position_of(uint64_t slot) const;
  /// The slot that holds `key`, or the free one where it belongs.
  size_t probe(std::span<const Entry> entries, std::string_view key, uint64_t hash) const;
  void add(std::span<const Entry> entries, std::string_view key, size_t slot_position);
  void grow(std::span<const Entry> entries, size_t size);
  void take_in_removals();

  /// 0 when free, else the top bits of the key's hash above a position plus one.
  std::vector<uint64_t> slots_;
  /// The positions, as the slots give them, of the entries removed since the last pass; ascending.
  std::vector<size_t> removed_;
  bool has_repeats_ = false;
};

}  // namespace zop
