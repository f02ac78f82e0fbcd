/*
 * Checks which part of a document a filter or query is planned to read, given as a path of
 * constant keys and indices. A filter yields its longest usable prefix, a query its whole path or
 * just the root. The member read is then wrapped so that it sits where the path expects it.
 */
#include "zop-core/jsonpath/plan.h"

#include "support/json.h"

namespace zop {
namespace {

using Plans = std::initializer_list<std::pair<std::string_view, std::vector<std::string_view>>>;

TEST(Plan, FindsTheConstantPrefixOfAFilter) {
  // The path ends at the first step that is not a constant key or an index up to 999999, so
  // .a[1000000] gives $.a. A comma, an assignment or a variable binding needs more than one member
  // and gives the root.
  for (const auto& [path, filters] : Plans{
           {"$.a.b[0]", {".a.b[0]", R"(.["a"] | . | ."b" | .[0])", "def f: .x; .a.b[0] | f", ".a.b | .[0][] | .c"}},
           {"$.1a[999999]", {R"(.["1a"][999999])"}},
           {"$.a",
            {".a[] | .b", ".a[1:-3].b", ".a[-1].b", ".a[0.5]", ".a[1000000]", ".a[null]", R"(.a["b c"])", ".a | .b[.c]",
             "(def f: 1; .a) | .b"}},
           {"$", {".", ".a |", "def f: 1;", ".a[.b]", ".a[.b:]", ".a, .b", ".a?", "$x.a", ".a = 1", ".a as $x | ."}},
       }) {
    for (const std::string_view filter : filters)
      EXPECT_EQ(render_static_path(plan_static_prefix(filter)), path) << filter;
  }
}

TEST(Plan, TakesAChainOfAnyLength) {
  std::string filter;
  for (int i = 0; i < 200'000; ++i) filter += ".a";
  // The steps behind the [] must not be counted.
  EXPECT_EQ(plan_static_prefix(filter + "[]" + filter).size(), 200'000);
}

TEST(Plan, TakesAQueryWholeOrNotAtAll) {
  for (const auto& [path, queries] : Plans{
           {"$.a[999999]", {"$.a[999999]", "$ ['a'][999999]"}},
           {"$",
            {"$", "$.", "$[ 'a' ]", "$.a[*]", "$..a", "$.a[-1]", "$[1000000]", "$['a b']", "$['1a']", "$['']", "$.é"}},
       }) {
    for (const std::string_view query : queries)
      EXPECT_EQ(render_static_path(jsonpath_lazy_keys(query)), path) << query;
  }
}

TEST(Plan, TellsQueriesFromFilters) {
  EXPECT_EQ(jsonpath_filter_rewrite(" $\n").value().query, "$");
  EXPECT_EQ(jsonpath_filter_rewrite(R"( $ ["\("] )").value().filter, R"text(jsonpath("$ [\"\\(\"]"))text");
  for (const char* filter : {"", " ", "$x", "$ENV.PATH", "$ | .", ". | $.a"}) {
    EXPECT_FALSE(jsonpath_filter_rewrite(filter)) << filter;
  }
}

// Nulls fill the places before index 2, so the original path still finds the 7.
TEST(Plan, WrapsAMemberInItsSkeleton) {
  EXPECT_EQ(to_json(rebuild_skeleton(plan_static_prefix(".a[2]"), from_json("7"))), R"({"a":[null,null,7]})");
}

}  // namespace
}  // namespace zop
