/*
 * Checks both match copies against a byte-by-byte one, then measures the copied match with
 * match_length.
 */
#include "platform/match.h"

#include "support/codec_testing.h"

namespace zop {
namespace {

TEST(Match, CopiesRepeatAtEveryDistanceAndStayWithinTheirSlack) {
  for (size_t distance = 1; distance <= 40; ++distance) {
    for (size_t length = 0; length <= 100; ++length) {
      const size_t end = distance + length;
      const ByteBuffer before = noise_bytes(end + 2 * WIDE_COPY_SLACK);
      ByteBuffer expected(before.bytes()), exact(before.bytes()), wide(before.bytes());
      for (size_t i = distance; i < end; ++i) expected[i] = expected[i - distance];
      copy_match(&exact[distance], distance, length);
      copy_match_wide(&wide[distance], distance, length);
      ASSERT_TRUE(same_bytes(exact, expected));
      // The wide copy may overwrite up to WIDE_COPY_SLACK bytes past the end. Putting those back
      // first means that the comparison shows a write beyond them.
      std::memcpy(&wide[end], before.data() + end, WIDE_COPY_SLACK);
      ASSERT_TRUE(same_bytes(wide, expected));

      EXPECT_EQ(match_length(exact.data(), &exact[distance], &exact[end]), length);
      // This byte's counterpart, one distance back, is exact[length], so inverting it ends the
      // match here.
      exact[end] = ~exact[length];
      EXPECT_EQ(match_length(exact.data(), &exact[distance], exact.end()), length);
    }
  }
}

}  // namespace
}  // namespace zop
