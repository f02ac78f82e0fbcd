/*
 * Values, strings and object maps share storage between copies, and the tests change one holder
 * and check that the others keep what they had. Object maps are searched while they grow and
 * shrink, with repeated keys, against known positions or a plain model. The rest covers release of
 * deep values, use from several threads and the checked accessors.
 */
#include "vemk/value/value.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <random>
#include <string>
#include <utility>
#include <vector>

#include "vemk-codecs/parallel.h"
#include "vemk/value/access.h"

namespace zop {
namespace {

TEST(Value, ChangingACopyLeavesTheOriginalAlone) {
  const Value original = Array{string_from_str("ab"), ObjectMap{{"k", Value()}}};
  Value copy = original;
  // The text appended comes from the original, whose storage the copy may share until this change.
  copy.array().mutable_items()[0].string().append(original.array()[0].text());
  value_object_insert(copy.array().mutable_items()[1], "k", Value::from_bool(true));
  copy.array().push_back(Value());

  EXPECT_EQ(copy.array()[0].text(), "abab");
  EXPECT_TRUE(copy.array()[1].object().get("k")->is_bool());
  EXPECT_EQ(original.array().size(), 2u);
  EXPECT_EQ(original.array()[0].text(), "ab");
  EXPECT_TRUE(original.array()[1].object().get("k")->is_null());
}

TEST(Value, CanBeAssignedAPartOfItself) {
  Value value = Array{Array{string_from_str("inner"), Value()}, Value()};
  // The source lies inside the value being replaced, so it must be secured before the old contents
  // are released. The next line does the same with a move.
  value = value.array()[0];
  value = std::move(value.array().mutable_items()[0]);
  EXPECT_EQ(value.text(), "inner");
}

TEST(Value, ReleasesAMillionLevelsAndSparesWhatIsShared) {
  const Value shared = Array{string_from_str("kept")};
  Value deep = shared;
  // Lists and objects alternate around `shared`. Releasing them by one nested call per level would
  // exhaust the stack at this depth.
  for (int level = 0; level < 1'000'000; ++level) deep = level % 2 ? Value(Array{deep}) : ObjectMap{{"k", deep}};
  deep = Value();
  // A single owner left means that the release reached the innermost level and dropped just its
  // own reference.
  EXPECT_TRUE(shared.array().is_unique());
  EXPECT_EQ(shared.array()[0].text(), "kept");
}

TEST(String, AppendingKeepsTrackOfTheEncoding) {
  String text("a");
  EXPECT_TRUE(text.is_ascii());
  // C3 opens a two-byte character and is invalid alone; A9 completes it. The encoding of the whole
  // can't be worked out from that of each piece.
  text.append("\xC3");
  EXPECT_FALSE(text.is_utf8());
  text.append("\xA9");
  EXPECT_TRUE(text.is_utf8() && !text.is_ascii());
}

// Growing in place must keep every byte across each power of two, and never reach into a copy that shares the text.
TEST(String, AppendingAtEverySizeKeepsTheTextAndLeavesCopiesAlone) {
  String text;
  std::string expected;
  std::vector<std::pair<String, std::string>> copies;
  for (size_t step = 0; step < 300; ++step) {
    // Pieces of one to seven bytes add up to 1197, so the text passes each power of two up to 1024
    // at uneven steps.
    const std::string piece(step % 7 + 1, static_cast<char>('a' + step % 26));
    text.append(piece);
    expected += piece;
    ASSERT_EQ(text.view(), expected) << "after step " << step;
    // Copies taken along the way share the text at nine different sizes, and later appends must
    // not show in them.
    if (step % 37 == 0) copies.emplace_back(text, expected);
  }
  EXPECT_EQ(text.size(), expected.size());
  for (const auto& [copy, its_text] : copies) EXPECT_EQ(copy.view(), its_text);

  String exact("abc");
  const String shared = exact;
  // The appended view points into the very bytes that `exact` shares, so they must still be
  // readable while it grows.
  exact.append(shared.view());
  EXPECT_EQ(exact.view(), "abcabc");
  EXPECT_EQ(shared.view(), "abc");
  EXPECT_TRUE(String().empty() && String("").empty() && !exact.empty());
}

TEST(ObjectMap, FindsTheFirstOfRepeatedKeysAtEverySize) {
  ObjectMap map{{"a", Value()}, {"", Value()}};
  for (size_t i = 0; i < 200; ++i) {
    object_push_entry(map, String("a"), Value());
    object_insert(map, String(std::to_string(i)), Value());
    ASSERT_EQ(object_find(map, "a"), 0u);
    ASSERT_EQ(object_find(map, ""), 1u);
    // Each turn adds an "a" and then a number, so the number n sits at 3 + 2n. At i = 7 the key
    // looked up is "3", at index 9.
    ASSERT_EQ(object_find(map, std::to_string(i / 2)), 3 + i / 2 * 2);
    ASSERT_EQ(object_find(map, "A"), std::nullopt);
  }
  // These are the first "a", the "a" of the first turn and the key "0". The empty key moves to
  // index 0 and the next "a", once at 4, to 1.
  const size_t removed[] = {0, 2, 3};
  map.erase(removed);
  EXPECT_EQ(object_find(map, "a"), 1u);
  EXPECT_EQ(object_find(map, "0"), std::nullopt);
  EXPECT_EQ(object_find(map, "199"), map.size() - 1);
}

// Keys are removed at random from objects of every size, with lookups, appends and a key that comes back between
// them, and checked against a plain list of entries after each step.
TEST(ObjectMap, RemovingKeysKeepsTheOrderAndTheIndex) {
  // The fixed seed makes a failing sequence repeat exactly.
  std::mt19937 random(7);
  for (const size_t size : {3, 15, 16, 17, 40, 1000}) {
    ObjectMap map;
    std::vector<std::pair<std::string, int>> model;
    for (size_t i = 0; i < size; ++i) {
      object_push_entry(map, String("k" + std::to_string(i)), Value::from_i64(static_cast<int64_t>(i)));
      model.emplace_back("k" + std::to_string(i), i);
    }
    for (int step = 0; step < 3000 && !model.empty(); ++step) {
      // Two of the names are not in the map at the start, so misses and new keys occur as well.
      const std::string key = "k" + std::to_string(random() % (size + 2));
      const auto in_model = std::ranges::find(model, key, &std::pair<std::string, int>::first);
      // Removal is twice as likely as insertion, so small maps run empty, and one turn in four
      // only looks up.
      switch (random() % 4) {
        case 0:
        case 1:
          map.erase_key(key);
          if (in_model != model.end()) model.erase(in_model);
          break;
        case 2:
          // Inserting an existing key replaces its value in place, while one that was removed
          // comes back at the end.
          object_insert(map, String(key), Value::from_i64(step));
          if (in_model != model.end()) {
            in_model->second = step;
          } else {
            model.emplace_back(key, step);
          }
          break;
        default: break;
      }
      const auto found = object_find(map, key);
      const auto expected = std::ranges::find(model, key, &std::pair<std::string, int>::first);
      ASSERT_EQ(found, expected == model.end() ? std::nullopt : std::optional<size_t>(expected - model.begin()));
      ASSERT_EQ(map.size(), model.size());
    }
    // Walking the map at the end compares the order and the values, which the single lookups above
    // don't cover.
    for (size_t i = 0; i < model.size(); ++i) {
      ASSERT_EQ(map[i].key.view(), model[i].first);
      ASSERT_EQ(map[i].value.i64(), model[i].second);
      ASSERT_EQ(object_find(map, model[i].first), i);
    }
  }
}

TEST(ObjectMap, RemovingAKeyRemovesItsRepeatsAndLeavesCopiesAlone) {
  ObjectMap map;
  // The keys 0 to 9 appear twice, at i and at i + 20.
  for (int i = 0; i < 30; ++i) object_push_entry(map, String(std::to_string(i % 20)), Value::from_i64(i));
  const ObjectMap copy = map;
  ASSERT_EQ(object_find(map, "3"), 3u);
  map.erase_key("3");
  // No key is "29", only a value, so this must change nothing: 30 entries less the two named "3"
  // leave 28.
  map.erase_key("29");
  EXPECT_EQ(map.size(), 28u);
  EXPECT_EQ(object_find(map, "3"), std::nullopt);
  EXPECT_EQ(object_find(map, "4"), 3u);
  EXPECT_EQ(map[map.size() - 1].value.i64(), 29);
  EXPECT_EQ(copy.size(), 30u);
  EXPECT_EQ(object_find(copy, "3"), 3u);
}

TEST(ObjectMap, CanBeSearchedAndCopiedByManyThreads) {
  ObjectMap map;
  for (int i = 0; i < 1000; ++i) object_push_entry(map, String(std::to_string(i)), string_from_str("v"));
  // Each task copies the map and searches its copy, so the owner count and any index are used from
  // several threads at once. The check below shows that every copy gave its reference back.
  run_parallel_scoped(1000, 0, [&](size_t i) { EXPECT_EQ(object_find(ObjectMap(map), std::to_string(i)), i); });
  EXPECT_TRUE(map.is_unique());
}

TEST(Value, CheckedAccessorsConvertOrExplain) {
  // Fractions are cut toward zero, so -0.7 fits as 0. A huge double clamps to the signed maximum,
  // even for an unsigned result, while a negative integer is an error.
  EXPECT_EQ(value_as_u64(Value::from_f64(-0.7)), 0u);
  EXPECT_EQ(value_as_u64(Value::from_f64(1e300)), uint64_t{INT64_MAX});
  EXPECT_EQ(value_as_u64(Value::from_i64(-1)).error().text(), "the number -1 does not fit");
  EXPECT_EQ(value_as_bool(Value::from_f64(NAN)), true);
  EXPECT_EQ(value_as_f64(bignum_from_str("1")).error().text(), "the value is not a number (it is bignum)");
  // The value is a string, but its byte is not valid UTF-8, and so the message names the same kind
  // twice.
  EXPECT_EQ(value_as_str(string_from_str("\xFF")).error().text(), "the value is not a string (it is string)");
}

}  // namespace
}  // namespace zop
