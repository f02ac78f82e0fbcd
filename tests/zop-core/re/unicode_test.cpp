/*
 * Checks Unicode property sets by their size and case mappings by a few characters picked for
 * their corner cases. Both tests measure a set with size_of, since a CodeSet hands out ranges and
 * not single characters.
 */
#include "zop-core/re/unicode.h"

#include <gtest/gtest.h>

namespace zop::re {
namespace {

size_t size_of(const CodeSet& set) {
  size_t size = 0;
  // Both ends belong to a range, so one that starts and ends at the same character counts as 1.
  for (const CodeRange range : set.ranges()) size += range.high - range.low + 1;
  return size;
}

// The totals are those that the database's files state.
TEST(Unicode, PropertiesAreWhole) {
  const std::pair<std::string_view, size_t> totals[] = {
      {"Alphabetic", 137'765}, {"Lu", 1831},        {"gc=Decimal Number", 680}, {"Cn", 825'345},
      {"Script:Greek", 518},   {"White_Space", 25}, {"Any", 0x110000},          {"Common", 8301},
  };
  for (const auto& [name, total] : totals) EXPECT_EQ(size_of(*find_property(name)), total) << name;
  EXPECT_EQ(find_property(""), nullptr);
}

TEST(Unicode, MapsCase) {
  EXPECT_EQ(lowercase_mapping(U'İ'), U"i\u0307");
  EXPECT_EQ(lowercase_mapping(U'Ā'), U"ā");
  EXPECT_EQ(lowercase_mapping(U'ā'), U"ā");
  EXPECT_EQ(uppercase_mapping(U'ﬃ'), U"FFI");
  EXPECT_EQ(uppercase_mapping(U'𐐨'), U"𐐀");
  EXPECT_EQ(simple_lowercase(U'İ'), U'i');

  // Final sigma brings in two more characters, the ordinary small sigma and the capital, hence 3.
  const CodeSet variants = with_case_variants(CodeSet({{U'ς', U'ς'}}));
  EXPECT_EQ(size_of(variants), 3);
  EXPECT_TRUE(variants.contains(U'σ') && variants.contains(U'Σ'));
}

}  // namespace
}  // namespace zop::re
