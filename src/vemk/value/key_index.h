#pragma once

#include <cstdint>
#include <optional>
#include <span>
#include <string_view>
#include <vector>

namespace zop {

struct Entry;

/// Finds the first entry with a given key in a large object: an open-addressed table that is at most half full. It
/// holds positions only, so each call is given the object's entries.
class KeyIndex {
 public:
  explicit KeyIndex(std::span<const Entry> entries);

  std::optional<size_t> find(std::span<const Entry> entries, std::string_view key) const;

  /// Takes note of the entry that was just appended.
  void add_last(std::span<const Entry> entries);

 private:
  /// Where a key with this hash belongs, if that slot is free.
  size_t home(uint64_t hash) const;
  /// The slot that holds `key`, or the free one where it belongs.
  size_t probe(std::span<const Entry> entries, std::string_view key, uint64_t hash) const;
  void add(std::span<const Entry> entries, size_t position);

  /// 0 when free, else the top bits of the key's hash above its entry's position plus one.
  std::vector<uint64_t> slots_;
};

}  // namespace zop
