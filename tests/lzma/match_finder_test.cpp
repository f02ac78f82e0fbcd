/*
 * Compares the match finder with a plain search of the whole dictionary. The finder walks through
 * the input, skipping some positions, and its matches must be true, within reach and ever longer,
 * the last as long as the best there is.
 */
#include "lzma/match_finder.h"

#include "platform/match.h"
#include "support/codec_testing.h"

namespace zop::lzma {
namespace {

size_t longest_by_trying_all(Bytes input, size_t position, const LzmaParams& params) {
  const uint8_t* here = &input[position];
  // Lengths are capped at nice_len, as the finder's are.
  const uint8_t* end = here + std::min<size_t>(input.size() - position, params.nice_len);
  size_t longest = 0;
  for (size_t distance = 1; distance <= std::min<size_t>(position, params.dict_size); ++distance) {
    longest = std::max(longest, match_length(here - distance, here, end));
  }
  return longest;
}

// The input is several dictionaries long, so the ring of nodes goes round.
TEST(LzmaMatchFinder, ListsTrueMatchesUpToTheLongestInTheDictionary) {
  // As many tries as the dictionary has positions, so that the search is not cut short and can be
  // held to the exact longest match.
  constexpr LzmaParams PARAMS{.dict_size = 500, .nice_len = 16, .cut_value = 500};
  ByteBuffer input = noise_bytes(3000);
  for (uint8_t& byte : input) byte %= 3;
  input.append(repeat_bytes(2000).bytes());

  MatchFinder finder(input, PARAMS);
  // Even after a skip of two, at least nine bytes remain to be matched.
  while (finder.position() + 10 < input.size()) {
    finder.skip(finder.position() % 3);
    const size_t position = finder.position();
    finder.find_matches();
    size_t longest = 0;
    for (const Match match : finder.matches()) {
      ASSERT_GT(match.length, longest);
      ASSERT_LE(match.distance, std::min<size_t>(position, PARAMS.dict_size));
      ASSERT_EQ(std::memcmp(&input[position], &input[position - match.distance], match.length), 0);
      longest = match.length;
    }
    // Shorter ones can be lost to a collision of hashes.
    if (const size_t expected = longest_by_trying_all(input, position, PARAMS); expected >= 4) {
      ASSERT_EQ(longest, expected) << "at " << position;
    }
  }
}

TEST(LzmaMatchFinder, ReachesExactlyOneDictionaryBack) {
  // Both calls use the same seed, so the last 20 bytes repeat the first 20 at a distance of
  // exactly 100: within a dictionary of 100, just beyond one of 99.
  ByteBuffer input = noise_bytes(100);
  input.append(noise_bytes(20).bytes());
  for (const uint32_t dict_size : {99, 100}) {
    MatchFinder finder(input, {.dict_size = dict_size, .nice_len = 32, .cut_value = 32});
    finder.skip(100);
    finder.find_matches();
    EXPECT_EQ(finder.matches().size(), dict_size == 100 ? 1 : 0);
  }
}

}  // namespace
}  // namespace zop::lzma
