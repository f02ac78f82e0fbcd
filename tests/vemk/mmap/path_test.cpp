/*
 * Checks the paths that name a place inside a document: building them from keys, parsing them back
 * into a root number and steps, and walking a value along them. The first test ties building and
 * parsing together as a round trip. value_at_path needs every step to succeed, while reach_path
 * may stop at a typed array and tells how far it got.
 */
#include "vemk/mmap/path.h"

#include <gtest/gtest.h>

#include "support/json.h"
#include "support/typed_arrays.h"

namespace zop {
namespace {

// A space is harmless after a dot, but an empty key, a dot or a bracket would be misread there;
// inside the quotes, a quote or backslash takes a backslash.
TEST(MmapPath, QuotesOnlyTheKeysThatNeedIt) {
  for (const auto& [key, path] : {std::pair("a b", "$.a b"),
                                  {"", "$['']"},
                                  {"a.b", "$['a.b']"},
                                  {"a]", "$['a]']"},
                                  {"it's\\", R"($['it\'s\\'])"}}) {
    EXPECT_EQ(child_path("$", key), path);
    EXPECT_EQ(parse_mmap_path(path), (MmapPath{0, {key}}));
  }
}

TEST(MmapPath, Parses) {
  EXPECT_EQ(parse_mmap_path("$"), MmapPath{});
  // A dotted key runs to the next dot or opening bracket, so it may hold a closing one; 01 is
  // index 1, and a final dot names an empty key.
  EXPECT_EQ(parse_mmap_path("$2.a][01]['x.y']."), (MmapPath{2, {"a]", uint64_t{1}, "x.y", ""}}));
  // Numbers beyond 64 bits are refused rather than wrapped: 18446744073709551616 would otherwise
  // become index 0.
  for (const char* text : {"", "x", "$x", "$[]", "$[-1]", "$[1", "$['a'", "$['a\\", "$['a'x]", "$['a']x",
                           "$[18446744073709551616]", "$99999999999999999999"}) {
    EXPECT_EQ(parse_mmap_path(text), std::nullopt) << text;
  }
}

TEST(MmapPath, WalksAValue) {
  const Value root = from_json(R"({"a":[10,20]})");
  // Addresses are compared, not contents: the walk points into the root itself and makes no copy.
  EXPECT_EQ(value_at_path(root, "$"), &root);
  EXPECT_EQ(value_at_path(root, "$.a[1]"), &root.object()[0].value.array()[1]);
  for (const char* path : {"$.a[2]", "$.b.c", "$[0]", "$.a.b", "$1.a", "a"}) EXPECT_FALSE(value_at_path(root, path));
}

// Only the filter's own indexing knows what an item of a typed array is, so the walk hands it the array.
TEST(MmapPath, ReachesAsFarAsATypedArray) {
  ObjectMap members;
  object_push_entry(members, String("a"), from_json(R"({"b":[1,2]})"));
  object_push_entry(members, String("t"), typed_array<uint8_t>(ElementType::Uint8, {3}, {5, 6, 7}));
  const Value root(std::move(members));
  const Value* array = root.object().get("t");
  // The rest of the path is not judged, so even index 9 of three items reaches the array. The
  // length measures the path as written, which makes it 4 for $0.t and 6 for $['t'].
  for (const auto& [path, reached] : {std::pair("$.t", "$.t"),
                                      {"$.t[1]", "$.t"},
                                      {"$.t[9].x", "$.t"},
                                      {"$['t'][0]", "$['t']"},
                                      {"$0.t[2]", "$0.t"}}) {
    const std::optional<PathEnd> end = reach_path(root, path);
    ASSERT_TRUE(end) << path;
    EXPECT_EQ(end->value, array) << path;
    EXPECT_EQ(end->steps, 1U) << path;
    EXPECT_EQ(std::string_view(path).substr(0, end->length), reached);
  }
  // Plain arrays are walked through, so the item itself is reached after three steps.
  const std::optional<PathEnd> item = reach_path(root, "$.a.b[1]");
  EXPECT_EQ(item->value, &root.object().get("a")->object().get("b")->array()[1]);
  EXPECT_EQ(item->steps, 3U);
  for (const char* path : {"$.a.b[2]", "$.a.x", "$.a.b.c", "$[0]", "$1.t", "t"}) {
    EXPECT_FALSE(reach_path(root, path)) << path;
  }
  EXPECT_FALSE(value_at_path(root, "$.t[1]"));
}

}  // namespace
}  // namespace zop
