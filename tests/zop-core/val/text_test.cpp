#include "zop-core/val/text.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "vemk-codecs/parallel.h"

namespace zop {
namespace {

/// The characters of valid UTF-8 text, one string each.
std::vector<std::string> characters_of(std::string_view text) {
  std::vector<std::string> characters;
  for (const char byte : text) {
    if ((byte & 0xC0) == 0x80) {
      characters.back() += byte;
    } else {
      characters.emplace_back(1, byte);
    }
  }
  return characters;
}

// Characters of every width, in lengths on both sides of the steps at which long strings remember where they are.
TEST(Text, SlicesCutAtCharactersAtEveryOffset) {
  const std::string widths[] = {"a", "\xC3\xA9", "\xE2\x82\xAC", "\xF0\x9D\x84\x9E"};
  for (const size_t count : {1, 40, 127, 128, 129, 300}) {
    std::string text;
    for (size_t i = 0; i < count; ++i) text += widths[i * 7 % 5 % 4];
    const String string(text);
    const std::vector<std::string> characters = characters_of(text);
    ASSERT_EQ(character_count(string), count);
    for (size_t from = 0; from <= count; ++from) {
      std::string expected;
      for (size_t to = from; to <= count; ++to) {
        ASSERT_EQ(slice_characters(string, from, to).view(), expected) << count << " " << from << " " << to;
        if (to < count) expected += characters[to];
      }
    }
  }
}

TEST(Text, InvalidBytesCountAndCutAsReplacementCharacters) {
  std::string text;
  for (int i = 0; i < 100; ++i) text += "a\xFF\xC3\xA9\xE2\x82";
  const String string(text);
  EXPECT_EQ(character_count(string), 400u);
  // Each piece reads as "a", a replacement, "é" and a replacement for the unfinished sequence.
  EXPECT_EQ(slice_characters(string, 397, 400).view(), "\xEF\xBF\xBD\xC3\xA9\xEF\xBF\xBD");
  EXPECT_EQ(slice_characters(string, 0, 2).view(), "a\xEF\xBF\xBD");
}

// Appending in place must not keep what was found of the shorter text, while a copy keeps its own.
TEST(Text, AppendingAfterMeasuringCountsAgain) {
  String text;
  for (size_t i = 0; i < 300; ++i) {
    text.append("\xC3\xA9");
    ASSERT_EQ(character_count(text), i + 1);
    ASSERT_EQ(slice_characters(text, i, i + 1).view(), "\xC3\xA9");
  }
  const String before = text;
  text.append("b");
  EXPECT_EQ(character_count(text), 301u);
  EXPECT_EQ(character_count(before), 300u);
}

TEST(Text, ManyThreadsCanMeasureOneString) {
  std::string text;
  for (int i = 0; i < 1000; ++i) text += "\xC3\xA9x";
  const String shared(text);
  run_parallel_scoped(64, 0, [&](size_t i) {
    EXPECT_EQ(character_count(shared), 2000u);
    EXPECT_EQ(slice_characters(shared, 2 * i, 2 * i + 1).view(), "\xC3\xA9");
  });
}

}  // namespace
}  // namespace zop
