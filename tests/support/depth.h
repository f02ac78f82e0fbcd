// Tests that go hundreds of thousands of calls deep. The thread sanitizer follows every call on a shadow stack of its
// own, which breaks down at such depths, so its build leaves these tests out; every other build runs them.
#pragma once

#include <gtest/gtest.h>

namespace zop {

#ifdef __SANITIZE_THREAD__
inline constexpr bool RUNS_DEEP_TESTS = false;
#else
inline constexpr bool RUNS_DEEP_TESTS = true;
#endif

}  // namespace zop

/// Begins a test that goes too deep for the thread sanitizer.
#define ZOP_DEEP_TEST() \
  if (!::zop::RUNS_DEEP_TESTS) GTEST_SKIP() << "too deep for the call stack that the thread sanitizer keeps"
