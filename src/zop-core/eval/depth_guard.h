// The evaluator recurses on stack segments like everything else, but only on so many: a filter that recurses without
// end gets an error rather than all memory.
#pragma once

#include "platform/stack.h"
#include "zop-core/val/error.h"

namespace zop {

inline constexpr size_t EVAL_STACK_RESERVE = 64 * KIB;
inline constexpr size_t MAX_EVAL_SEGMENTS = 64;

/// Counts a segment against its thread's limit for as long as it lives.
class DepthGuard {
 public:
  DepthGuard() { ++segments_; }
  DepthGuard(const DepthGuard&) = delete;
  ~DepthGuard() { --segments_; }

  bool is_too_deep() const { return segments_ > MAX_EVAL_SEGMENTS; }

 private:
  static inline constinit thread_local size_t segments_ = 0;
};

template <class Function>
[[gnu::noinline, gnu::cold]] auto on_counted_stack(Function function) -> decltype(function()) {
  const DepthGuard guard;
  if (guard.is_too_deep()) return eval_error("Maximum recursion depth exceeded");
  return on_new_stack(STACK_SEGMENT_SIZE, std::move(function));
}

/// Calls `function`, which gives an `EvalResult`, with enough stack, or fails.
template <class Function>
[[gnu::always_inline]] inline auto with_depth_guard(Function function) {
  if (has_stack(EVAL_STACK_RESERVE)) [[likely]]
    return function();
  return on_counted_stack(std::move(function));
}

/// Calls out of the evaluator. Readers, writers and codecs expect a roomy stack, however deep the filter has gone.
template <class Function>
auto with_roomy_stack(Function function) {
  return with_stack(MIB, STACK_SEGMENT_SIZE, std::move(function));
}

}  // namespace zop
