/*
 * Checks the alignment of anonymous mappings, the refusal of impossible sizes, and when a released
 * mapping is reused.
 */
#include "vemk-mmap/anon_map.h"

#include <gtest/gtest.h>

namespace zop {
namespace {

TEST(AnonMap, StartsOnAHugePageOrIsRefused) {
  EXPECT_EQ(reinterpret_cast<uintptr_t>(map_anon(4 * MIB + 1)->bytes().data()) % (2 * MIB), 0u);
  EXPECT_FALSE(map_anon(SIZE_MAX - 1));
  EXPECT_FALSE(take_anon_map(SIZE_MAX - 1));
}

TEST(AnonMap, ReusesTheLastMappingForASimilarSize) {
  struct Case {
    size_t released_mib, requested_mib;
    bool reused;
  };
  for (const Case& c : {Case{10, 8, true}, {10, 4, true}, {10, 11, false}, {100, 4, false}, {200, 200, false}}) {
    // The result is dropped at once, which releases the mapping for take_anon_map to find. Too
    // small, far too large or 200 MiB is not reused.
    map_anon(c.released_mib * MIB);
    EXPECT_EQ(!take_anon_map(c.requested_mib * MIB)->fresh(), c.reused) << c.released_mib << " " << c.requested_mib;
  }
}

}  // namespace
}  // namespace zop
