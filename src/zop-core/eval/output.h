// What flows between the nodes of a filter: a value and, inside a path expression, where it was found.
#pragma once

#include <cstdint>
#include <utility>

#include "vemk/value/value.h"
#include "zop-core/val/error.h"

namespace zop {

/// Where a value lies in the input of a path expression. Siblings share the keys that lead to their parent.
class TrackedPath {
 public:
  /// No path is asked for.
  TrackedPath() = default;
  /// The input of a path expression itself.
  static TrackedPath root() { return TrackedPath(ROOT); }

  [[gnu::always_inline]] TrackedPath(const TrackedPath& other) : word_(other.word_) {
    if (has_keys()) ++node()->references;
  }
  TrackedPath(TrackedPath&& other) noexcept : word_(std::exchange(other.word_, PLAIN)) {}
  [[gnu::always_inline]] TrackedPath& operator=(TrackedPath other) noexcept {
    std::swap(word_, other.word_);
    return *this;
  }
  [[gnu::always_inline]] ~TrackedPath() {
    if (has_keys()) release(word_);
  }

  bool is_plain() const { return word_ == PLAIN; }
  /// A path is asked for, but the value was computed rather than found.
  bool is_not_a_path() const { return word_ == NOT_A_PATH; }
  bool is_tracked() const { return word_ >= ROOT; }
  bool has_keys() const { return word_ > ROOT; }

  /// What a value gets that is computed from the one with this path.
  TrackedPath computed() const { return TrackedPath(is_plain() ? PLAIN : NOT_A_PATH); }

  /// The path of a child; this one must be tracked.
  TrackedPath extended(Value key) const;

  /// The keys, root first.
  friend Array path_to_array(const TrackedPath& path);

 private:
  struct PathNode {
    size_t references;
    uintptr_t parent;
    Value key;
  };

  // Any other word is the address of a `PathNode`.
  static constexpr uintptr_t PLAIN = 0;
  static constexpr uintptr_t NOT_A_PATH = 1;
  static constexpr uintptr_t ROOT = 2;

  explicit TrackedPath(uintptr_t word) : word_(word) {}
  static PathNode* node_at(uintptr_t word) { return reinterpret_cast<PathNode*>(word); }
  PathNode* node() const { return node_at(word_); }
  [[gnu::noinline]] static void release(uintptr_t word);

  uintptr_t word_ = PLAIN;
};

struct Output {
  Value value;
  TrackedPath path;
};

inline Output plain_output(Value value) { return {std::move(value), {}}; }

/// A value that was computed from one with this path.
inline Output computed_output(Value value, const TrackedPath& from) { return {std::move(value), from.computed()}; }

/// The output for `child`, which was found under `key` in `parent`; an error if the parent itself has no path.
EvalResult<Output> extend_tracked_path(const Output& parent, const Value& key, Value child);

/// The error for a computed value where a path is needed.
std::unexpected<EvalError> invalid_path_result_error(const Value& value);

/// The keys that lead to `output`, unless it has no path.
EvalResult<Array> output_to_path_value(const Output& output);

}  // namespace zop
