/*
 * Keeps the size that aliases, merges and generated keys can reach within one limit derived from
 * the text length. Documents and keys are measured as if every shared part were written out, yet
 * each shared container is walked once per measurement. Merged entries and key bytes are running
 * totals over the life of the object, each compared with the limit separately.
 */
#include "vemk/yaml/expansion.h"

#include <fmt/core.h>

#include <algorithm>
#include <unordered_map>

#include "platform/arithmetic.h"
#include "platform/stack.h"
#include "vemk/value/ndarray.h"

namespace zop::yaml {
namespace {

constexpr uint64_t NODES_PER_BYTE = 16;
// A floor for short texts: by the rate alone, 10 bytes would allow just 160 nodes.
constexpr uint64_t LEAST_LIMIT = MIB;

/// With `Contents`, the size is a lower bound for the length of the JSON text.
enum class Counting : bool { Nodes, Contents };

/// Measures a value as if nothing in it were shared, but visits what is shared only once.
class ExpandedSize {
 public:
  explicit ExpandedSize(Counting counting) : counting_(counting) {}

  uint64_t of(const Value& value) {
    if (value.is_array()) return of_container(value.array());
    if (value.is_object()) return of_container(value.object());
    if (value.is_string()) return 1 + contents(value.text().size());
    return 1 + (value.is_ndarray() ? contents(value.ndarray().element_count()) : 0);
  }

 private:
  uint64_t contents(size_t size) const { return counting_ == Counting::Contents ? size : 0; }
  uint64_t of(const Entry& entry) { return saturating_add(contents(entry.key.size()), of(entry.value)); }

  template <class Container>
  uint64_t of_container(const Container& items) {
    // The address of the items identifies a shared block. A list of ten scalars measures 11; a
    // list of ten aliases to it measures 1 + 10 * 11 = 111, with the inner list walked once.
    if (const auto known = shared_.find(items.data()); known != shared_.end()) return known->second;
    uint64_t size = 1;
    with_stack([&] {
      // Nested aliases multiply the size at each level, so a plain sum could wrap around and
      // appear small.
      for (const auto& item : items) size = saturating_add(size, of(item));
    });
    // An unshared container has a single owner and is not met again, so it needs no record.
    if (!items.is_unique()) shared_.emplace(items.data(), size);
    return size;
  }

  Counting counting_;
  std::unordered_map<const void*, uint64_t> shared_;
};

}  // namespace

ExpansionLimit::ExpansionLimit(size_t text_length) : limit_(std::max(NODES_PER_BYTE * text_length, LEAST_LIMIT)) {}

Result<void> ExpansionLimit::check_document(const Value& root) const {
  return check(ExpandedSize(Counting::Nodes).of(root));
}

Result<void> ExpansionLimit::charge_merge(size_t entries) {
  merged_entries_ += entries;
  return check(merged_entries_);
}

bool ExpansionLimit::charge_key(size_t bytes) {
  key_bytes_ += bytes;
  return key_bytes_ <= limit_;
}

bool ExpansionLimit::key_may_fit(const Value& key) const {
  // The measure is a lower bound: false means the key cannot fit, while true must still be
  // confirmed by `charge_key` once the text exists. With the limit used up the difference is 0,
  // and nothing fits.
  return ExpandedSize(Counting::Contents).of(key) <= saturating_sub(limit_, key_bytes_);
}

Result<void> ExpansionLimit::check(uint64_t nodes) const {
  if (nodes <= limit_) return {};
  return malformed(
      fmt::format("yaml: the aliases expand the document to {} nodes, more than the {} allowed", nodes, limit_));
}

}  // namespace zop::yaml
