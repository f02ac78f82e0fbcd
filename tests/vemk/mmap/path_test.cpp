#include "vemk/mmap/path.h"

#include <gtest/gtest.h>

#include "support/json.h"

namespace zop {
namespace {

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
  EXPECT_EQ(parse_mmap_path("$2.a][01]['x.y']."), (MmapPath{2, {"a]", uint64_t{1}, "x.y", ""}}));
  for (const char* text : {"", "x", "$x", "$[]", "$[-1]", "$[1", "$['a'", "$['a\\", "$['a'x]", "$['a']x",
                           "$[18446744073709551616]", "$99999999999999999999"}) {
    EXPECT_EQ(parse_mmap_path(text), std::nullopt) << text;
  }
}

TEST(MmapPath, WalksAValue) {
  const Value root = from_json(R"({"a":[10,20]})");
  EXPECT_EQ(value_at_path(root, "$"), &root);
  EXPECT_EQ(value_at_path(root, "$.a[1]"), &root.object()[0].value.array()[1]);
  for (const char* path : {"$.a[2]", "$.b.c", "$[0]", "$.a.b", "$1.a", "a"}) EXPECT_FALSE(value_at_path(root, path));
}

}  // namespace
}  // namespace zop
