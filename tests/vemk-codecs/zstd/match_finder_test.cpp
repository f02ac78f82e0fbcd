/*
 * Holds the fast match finders to a slow reference that has no tables. find_by_scanning recomputes
 * the hash at every offset in the window, and expect_the_rule_is_followed walks both through the
 * same content, taking each match as a compressor would and passing its offset on as the next
 * repeat.
 */
#include "vemk-codecs/zstd/match_finder.h"

#include "support/codec_testing.h"

namespace zop::zstd {
namespace {

/// The rule that the finders follow, without any table.
Match find_by_scanning(Bytes content, size_t position, uint32_t repeat, const LevelParams& params) {
  const uint8_t* const here = &content[position];
  std::vector<uint32_t> offsets{repeat};
  for (uint32_t offset = 1; offset <= std::min(position, params.window_size()); ++offset) {
    if (hash_at(here - offset, params.hash_log) == hash_at(here, params.hash_log)) offsets.push_back(offset);
  }
  Match best{};
  // The repeat comes first, then the nearest offsets with an equal hash, at most `depth` of them.
  // Only a longer match replaces the best, so a tie goes to the earlier candidate.
  for (const uint32_t offset : piece_of(std::span(offsets), 0, params.depth + 1)) {
    // At position 0 the repeat of 1 would point before the content.
    if (offset > position || best.length >= params.nice_length) continue;
    const auto length = static_cast<uint32_t>(match_length(here - offset, here, content.data() + content.size()));
    if (length > best.length) best = {length, offset};
  }
  return best;
}

template <class MatchFinder>
void expect_the_rule_is_followed(uint32_t depth) {
  const LevelParams params{.depth = depth, .window_log = 10, .hash_log = 9, .nice_length = 24, .min_match = 4};
  ByteBuffer content = scan_bytes(6000);
  content.append(repeat_bytes(30'000).bytes());
  MatchFinder finder(content.bytes(), params);
  const size_t limit = content.size() - SEARCH_MARGIN;
  uint32_t repeat = 1;
  for (size_t position = 0; position < limit;) {
    const Match match = finder.find(position, content.size(), repeat);
    const Match expected = find_by_scanning(content.bytes(), position, repeat, params);
    // Matches below min_match are of no use, so the finders may differ on them.
    if (std::max(match.length, expected.length) < params.min_match) {
      ++position;
      continue;
    }
    ASSERT_EQ(std::pair(match.length, match.offset), std::pair(expected.length, expected.offset)) << position;
    // The finder must learn of the positions that the match jumps over, or later searches would
    // miss them as candidates.
    finder.pass_match(position, match, limit);
    position += match.length;
    repeat = match.offset;
  }
}

TEST(ZstdMatchFinder, ShortcutsChangeNoMatch) {
  expect_the_rule_is_followed<BucketFinder<2>>(2);
  expect_the_rule_is_followed<BucketFinder<4>>(4);
  expect_the_rule_is_followed<ChainFinder>(8);
}

}  // namespace
}  // namespace zop::zstd
