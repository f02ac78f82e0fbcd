#include "platform/stack.h"

#include <gtest/gtest.h>

#include <new>
#include <thread>

namespace zop {
namespace {

// The volatile frame keeps the compiler from turning the recursion into a loop.
size_t descend(size_t levels, bool throw_at_bottom = false) {
  if (levels == 0) return throw_at_bottom ? throw std::bad_alloc() : 0;
  volatile char frame[1024];
  frame[0] = 1;
  return with_stack([&] { return descend(levels - 1, throw_at_bottom); }) + frame[0];
}

constexpr size_t LEVELS = 30'000;

TEST(Stack, RecursesFarBeyondTheStackOfAnyThread) {
  EXPECT_EQ(descend(LEVELS), LEVELS);
  std::jthread([] { EXPECT_EQ(descend(LEVELS), LEVELS); }).join();
}

TEST(Stack, CarriesAnExceptionBackAcrossSegments) {
  EXPECT_THROW(descend(LEVELS, true), std::bad_alloc);
  EXPECT_EQ(descend(LEVELS), LEVELS);
}

}  // namespace
}  // namespace zop
