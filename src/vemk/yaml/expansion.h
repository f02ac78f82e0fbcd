#pragma once

#include <cstdint>

#include "vemk/error.h"
#include "vemk/value/value.h"

namespace zop::yaml {

/// Aliases share what they name, so a short text can stand for an enormous value. This keeps what a text may expand
/// to in proportion to its length.
class ExpansionLimit {
 public:
  explicit ExpansionLimit(size_t text_length);

  /// Counts the nodes of a document as if every alias were a copy.
  Result<void> check_document(const Value& root) const;

  /// Counts entries that a merge is about to copy.
  Result<void> charge_merge(size_t entries);

  /// Counts the text that was made for a key; false once there is too much of it.
  [[nodiscard]] bool charge_key(size_t bytes);

  /// Whether the text of a key could still be charged, found without making that text.
  bool key_may_fit(const Value& key) const;

 private:
  Result<void> check(uint64_t nodes) const;

  uint64_t limit_;
  uint64_t merged_entries_ = 0;
  uint64_t key_bytes_ = 0;
};

}  // namespace zop::yaml
