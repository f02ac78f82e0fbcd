#include "zop-core/eval/depth_guard.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>

namespace zop {
namespace {

constexpr size_t FRAME = 1024;

// A filter's recursion in small: calls that make a parameter's chain one link longer each, and then the guarded road
// down that chain, which at each level first peeks down the rest of it, as a node does. The road's frames are the
// larger, as they are in the evaluator. The volatile frames keep the compiler from turning recursion into loops.
class Recursion {
 public:
  // Whether the last link is a value that only the road can handle.
  bool odd_bottom = false;
  // Peeks give up after this many steps in all, so that a fault shows at once.
  size_t step_budget = SIZE_MAX;

  size_t peek_steps = 0;
  size_t first_peek_steps = 0;
  size_t longest_later_peek = 0;
  size_t road_levels = 0;

  EvalResult<size_t> call(size_t depth, size_t chain) {
    if (depth == 0) return road(chain);
    volatile char frame[FRAME];
    frame[0] = 0;
    EvalResult<size_t> result = with_depth_guard([&] { return call(depth - 1, chain); });
    return frame[0] == 0 ? std::move(result) : 0;
  }

  const Value* peek(size_t links) {
    if (++peek_steps > step_budget) return nullptr;
    if (links == 0) return odd_bottom ? nullptr : &bottom_;
    volatile char frame[FRAME];
    frame[0] = 0;
    const Value* found = peek_with_depth_guard([&] { return peek(links - 1); });
    return frame[0] == 0 ? found : nullptr;
  }

 private:
  EvalResult<size_t> road(size_t links) {
    ++road_levels;
    const size_t before = peek_steps;
    const Value* found = peek(links);
    if (road_levels == 1) {
      first_peek_steps = peek_steps;
    } else {
      longest_later_peek = std::max(longest_later_peek, peek_steps - before);
    }
    if (found || links == 0) return links;
    volatile char frame[2 * FRAME];
    frame[0] = 0;
    EvalResult<size_t> result = with_depth_guard([&] { return road(links - 1); });
    return frame[0] == 0 ? std::move(result) : 0;
  }

  Value bottom_;
};

// Deep enough that the chain sets out from a segment of its own, as the chains of a filter do.
constexpr size_t CALLS = 20'000;

TEST(DepthGuard, APeekGoesOnOnNewSegments) {
  Recursion recursion;
  EXPECT_EQ(recursion.call(CALLS, 100'000), 100'000U);
  EXPECT_EQ(recursion.peek_steps, 100'001U);
  EXPECT_EQ(recursion.road_levels, 1U);
}

TEST(DepthGuard, APeekThatMeetsTheLimitIsNotRepeatedFurtherDown) {
  Recursion recursion;
  recursion.step_budget = 1'000'000;
  const EvalResult<size_t> result = recursion.call(CALLS, 10'000'000);
  ASSERT_FALSE(result);
  EXPECT_EQ(result.error().value().text(), "Maximum recursion depth exceeded");
  // Each level of the road below the first gives up after one step.
  EXPECT_GT(recursion.road_levels, 1000U);
  EXPECT_EQ(recursion.peek_steps, recursion.first_peek_steps + recursion.road_levels - 1);

  // Once the road has come back up, peeks go all the way down again.
  Recursion again;
  EXPECT_EQ(again.call(CALLS, 100'000), 100'000U);
  EXPECT_EQ(again.peek_steps, 100'001U);
}

TEST(DepthGuard, APeekThatMeetsAnOddValueIsRepeatedOnlyWhereTheStackHasRoom) {
  Recursion recursion;
  recursion.odd_bottom = true;
  EXPECT_EQ(recursion.call(CALLS, 10'000), 0U);
  EXPECT_EQ(recursion.first_peek_steps, 10'001U);
  EXPECT_EQ(recursion.road_levels, 10'001U);
  EXPECT_LT(recursion.longest_later_peek, STACK_SEGMENT_SIZE / FRAME);

  Recursion again;
  EXPECT_EQ(again.call(CALLS, 100'000), 100'000U);
  EXPECT_EQ(again.peek_steps, 100'001U);
}

}  // namespace
}  // namespace zop
