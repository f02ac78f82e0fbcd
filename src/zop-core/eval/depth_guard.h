// The evaluator recurses on stack segments like everything else, but only on so many: a filter that recurses without
// end gets an error rather than all memory.
#pragma once

#include <algorithm>
#include <cstdint>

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
  ~DepthGuard() {
    --segments_;
    lift(peeks_barred_from_);
    lift(crossings_barred_from_);
  }

  bool is_too_deep() const { return segments_ > MAX_EVAL_SEGMENTS; }

  /// The segments that the thread stacks now; its own stack is segment 0.
  static size_t segments() { return segments_; }

  /// Whether a peek may run on `segment`, and whether it may go on from there on a new one.
  static bool may_peek_on(size_t segment) { return segment < peeks_barred_from_; }
  static bool may_cross_from(size_t segment) { return segment < crossings_barred_from_; }

  /// Bars peeks, or their going on on new segments, on `segment` and below it until the thread lets go of the
  /// segment below it. A bar further up stays.
  static void bar_peeks_from(size_t segment) { peeks_barred_from_ = std::min(peeks_barred_from_, segment); }
  static void bar_crossings_from(size_t segment) { crossings_barred_from_ = std::min(crossings_barred_from_, segment); }

 private:
  static constexpr size_t NOWHERE = SIZE_MAX;

  static void lift(size_t& bar) {
    if (segments_ <= bar) bar = NOWHERE;
  }

  static inline constinit thread_local size_t segments_ = 0;
  static inline constinit thread_local size_t peeks_barred_from_ = NOWHERE;
  static inline constinit thread_local size_t crossings_barred_from_ = NOWHERE;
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

// A peek that has used the stack up goes on on a new segment, counted like the evaluator's own. When it gives up
// there, its caller takes the guarded road, and each level of that road would peek down the same chain again and give
// up again: so from the segment where the failed peek set out, until the road comes back up to it, peeks are held back.
// After one that met the depth limit, which the road is bound to meet as well, they give up at once. After one that
// met a value that only the road can handle, they still run, but give up where the stack runs low, as they did before
// they could go on.
template <class Peek>
[[gnu::noinline, gnu::cold]] const Value* peek_on_counted_stack(Peek peek) {
  const size_t here = DepthGuard::segments();
  if (!DepthGuard::may_peek_on(here)) return nullptr;
  const Value* found = nullptr;
  bool too_deep = !DepthGuard::may_peek_on(here + 1);
  if (!too_deep && DepthGuard::may_cross_from(here)) {
    const DepthGuard guard;
    too_deep = guard.is_too_deep();
    if (!too_deep) {
      found = on_new_stack(STACK_SEGMENT_SIZE, std::move(peek));
      // A peek further down that met the limit has barred the new segment.
      too_deep = !found && !DepthGuard::may_peek_on(here + 1);
    }
  }
  // Letting go of the new segment lifted the bars below, so these come after.
  if (too_deep) {
    DepthGuard::bar_peeks_from(here);
  } else if (!found) {
    DepthGuard::bar_crossings_from(here);
  }
  return found;
}

/// Calls `peek`, which gives a value or null, with enough stack, or gives null.
template <class Peek>
[[gnu::always_inline]] inline const Value* peek_with_depth_guard(Peek peek) {
  if (has_stack(EVAL_STACK_RESERVE) && DepthGuard::may_peek_on(DepthGuard::segments())) [[likely]]
    return peek();
  return peek_on_counted_stack(std::move(peek));
}

/// Calls out of the evaluator. Readers, writers and codecs expect a roomy stack, however deep the filter has gone.
template <class Function>
auto with_roomy_stack(Function function) {
  return with_stack(MIB, STACK_SEGMENT_SIZE, std::move(function));
}

}  // namespace zop
