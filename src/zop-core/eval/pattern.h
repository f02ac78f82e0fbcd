// Destructuring patterns. Their variables are numbered slots, and matching one fills a binding set: an array with a
// value for each slot. A key with several outputs makes several sets.
#pragma once

#include <optional>
#include <variant>
#include <vector>

#include "zop-core/eval/eval.h"

namespace zop {

struct CompiledPattern;

struct PatternEntry {
  const CompiledNode* key;
  size_t visible;                  ///< the number of slots that the key can see
  std::optional<size_t> slot;      ///< for a key written `$name`
  const CompiledPattern* pattern;  ///< null for `{$name}`
};

struct CompiledPattern {
  using Slot = size_t;
  using Items = std::vector<const CompiledPattern*>;
  using Entries = std::vector<PatternEntry>;

  std::variant<Slot, Items, Entries> form;
};

/// A whole pattern. The alternatives of `?//` share their slots, and leave null in those that they do not mention.
struct Binder {
  const CompiledPattern* pattern;
  size_t slot_count;

  /// Whether it is a lone `$name`, which needs no binding set.
  bool is_one_variable() const {
    return slot_count == 1 && std::holds_alternative<CompiledPattern::Slot>(pattern->form);
  }
};

/// The binding sets for `value`.
EvalResult<ValueList> bind_pattern(const Binder& binder, Env env, const Value& value);

/// Whether matching can never give an empty list of sets.
bool always_binds(const CompiledPattern& pattern);

}  // namespace zop
