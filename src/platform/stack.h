// Recursion without a depth limit. A recursive routine wraps its descent in `with_stack`, which costs one comparison
// while the stack has room and goes on on a new segment when it has not.
#pragma once

#include <cstdint>
#include <optional>
#include <type_traits>
#include <utility>

#include "platform/bytes.h"

namespace zop {

inline constexpr size_t STACK_RESERVE = 128 * KIB;
inline constexpr size_t STACK_SEGMENT_SIZE = 4 * MIB;

namespace stack_detail {

inline constexpr intptr_t UNKNOWN_LIMIT = INTPTR_MAX;

/// The lowest usable address of the stack that this thread is running on.
inline constinit thread_local intptr_t limit = UNKNOWN_LIMIT;

/// Looks the thread's own stack up if that is still to do; tells whether `reserve` bytes of it turn out to be left.
bool find_room(size_t reserve);

void call_on_segment(size_t segment_size, void (*function)(void*), void* argument);

}  // namespace stack_detail

/// Whether at least `reserve` bytes of stack are left.
[[gnu::always_inline]] inline bool has_stack(size_t reserve) {
  const auto here = reinterpret_cast<intptr_t>(__builtin_frame_address(0));
  if (here - stack_detail::limit >= static_cast<intptr_t>(reserve)) [[likely]]
    return true;
  return stack_detail::find_room(reserve);
}

/// Calls `function` on a new stack segment. An exception is carried back and thrown again on the caller's stack.
template <class Function>
[[gnu::noinline, gnu::cold]] auto on_new_stack(size_t segment_size, Function function) {
  using Returned = decltype(function());
  if constexpr (std::is_void_v<Returned>) {
    stack_detail::call_on_segment(segment_size, [](void* self) { (*static_cast<Function*>(self))(); }, &function);
  } else {
    std::optional<Returned> result;
    on_new_stack(segment_size, [&] { result.emplace(function()); });
    return std::move(*result);
  }
}

/// Calls `function` with at least `reserve` bytes of stack.
template <class Function>
[[gnu::always_inline]] inline auto with_stack(size_t reserve, size_t segment_size, Function function) {
  if (has_stack(reserve)) [[likely]]
    return function();
  return on_new_stack(segment_size, std::move(function));
}

/// The same with sizes that suit any routine whose frames are of an ordinary size.
template <class Function>
[[gnu::always_inline]] inline auto with_stack(Function function) {
  return with_stack(STACK_RESERVE, STACK_SEGMENT_SIZE, std::move(function));
}

}  // namespace zop
