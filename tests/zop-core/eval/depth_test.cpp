#include <gtest/gtest.h>

#include "support/depth.h"
#include "support/filters.h"

namespace zop {
namespace {

const std::string TOO_DEEP = "error: Maximum recursion depth exceeded";

std::string repeated(std::string_view text, size_t count) {
  std::string result;
  for (size_t i = 0; i < count; ++i) result += text;
  return result;
}

TEST(Depth, RecursionGoesDeepAndThenFails) {
  EXPECT_EQ(run_filter("def f: if . < 20000 then 1 + (. + 1 | f) else 0 end; 0 | f"), "20000");
  for (const bool streams_only : {false, true}) {
    const CompileOptions options{.streams_only = streams_only};
    EXPECT_EQ(run_filter("def f: f; f", options), TOO_DEEP);
    EXPECT_EQ(run_filter("def f: f, 1, 1; try f catch 0", options), "0");
  }
}

TEST(Depth, AParameterMayStandForAChainOfAnyLength) {
  ZOP_DEEP_TEST();
  // Each level hands on its parameter wrapped in four more additions; the whole chain is an operand at the bottom.
  EXPECT_EQ(run_filter("def f(g): if . == 0 then g + 0 else . - 1 | f((((g + 1) + 1) + 1) + 1) end; 15000 | f(.)"),
            "60000");
}

TEST(Depth, EachLevelMayFollowAChainLongerThanTheStack) {
  // The level at depth d follows a chain of d closures, and past some thousands the chains outgrow the thread's stack.
  EXPECT_EQ(run_filter("def f(x): if x < 12000 then f(x + 1) else x end; f(0)"), "12000");
  for (const bool streams_only : {false, true}) {
    const CompileOptions options{.streams_only = streams_only};
    EXPECT_EQ(run_filter("def f(x): if . == 0 then x else . - 1 | f(x + 1) end; 10000 | f(0)", options), "10000");
  }
}

TEST(Depth, AnOutputPassesThroughAsManyStreamsAsThereAreLevels) {
  EXPECT_EQ(run_filter("def f: if . < 20000 then . + 1 | f | . + 1 else 0, 1 end; 0 | f"), "20000 20001");
}

TEST(Depth, LongChainsCompileRunAndAreReleased) {
  ZOP_DEEP_TEST();
  EXPECT_EQ(run_filter("." + repeated("[0]", 50'000)), "null");
  EXPECT_EQ(run_filter("[1" + repeated(",1", 9'000) + "][9000]"), "1");
  EXPECT_EQ(run_filter("[." + repeated("?", 500'000) + "] | 0"), "0");
}

TEST(Depth, ValuesAndPathsOfAnyDepthAreWalkedAndChanged) {
  const std::string deep = "[range(100000) | 0] as $path | setpath($path; 7) | ";
  EXPECT_EQ(run_filter(deep + "last(..), last(recurse(.[0]? // empty, empty)), (getpath($path) += 1 | getpath($path))"),
            "7 7 8");
  EXPECT_EQ(run_filter(deep + "delpaths([$path[:20000]]) | getpath($path[:19999])"), "[]");
}

}  // namespace
}  // namespace zop
