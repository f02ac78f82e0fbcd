/*
 * Fills a cache to its capacity of three and adds a fourth entry, which must evict the other three
 * together, yet be returned and found itself.
 */
#include "platform/bounded_cache.h"

#include <gtest/gtest.h>

namespace zop {
namespace {

TEST(BoundedCache, HoldsItsCapacityAndThenForgetsEverything) {
  BoundedCache<int, std::string, KeyedHash, 3> cache;
  for (const int made : {1, 2, 3}) cache.add(std::to_string(made), made);
  for (const char* key : {"1", "2", "3"}) ASSERT_NE(cache.find(std::string_view(key)), nullptr) << key;

  EXPECT_EQ(cache.add(std::string("4"), 4), 4);
  EXPECT_EQ(*cache.find(std::string_view("4")), 4);
  for (const char* key : {"1", "2", "3"}) EXPECT_EQ(cache.find(std::string_view(key)), nullptr) << key;
}

}  // namespace
}  // namespace zop
