/*
 * Runs whole filters that import or include modules from a directory of test files, and compares
 * their printed results or error text. The cases cover how modules are found, which names each
 * side can see, and what is refused at compile time.
 */
#include <gtest/gtest.h>

#include "support/filters.h"

namespace zop {
namespace {

const std::string MODULES = ZOP_TESTS_DIR "/zop-core/compile/modules";

TEST(Modules, AreFoundLinkedAndKeptApart) {
  // The modules lie in the second search directory, so the lookup must go on past the first. The
  // loader returns the path it was given, less the common prefix, which shows what a data import
  // resolved to without reading the file.
  const CompileOptions options = {
      .globals = {{"base", Value::from_f64(1)}, {"base", Value::from_f64(10)}},
      .search_dirs = {MODULES + "/missing", MODULES},
      .data_loader = [](const std::string& path) { return string_from_str(path.substr(MODULES.size())); },
  };
  // An import is reached only through its prefix, so a bare sum fails, while an include brings the
  // names in directly. A module's own imports stay private to it, as inner::one shows.
  const std::pair<std::string, std::string> cases[] = {
      {R"(import "math" as m; 2 as $base | 3 | m::twice(. * $base), m::sum)", "12 11"},
      {R"(include "math"; import "nested" as n; sum + n::one)", "12"},
      {R"(import "lib/deep" as d; d::deep)", R"("sibling")"},
      {R"(import "table.csv" as $t; $t, $t::t)", R"("/table.csv" "/table.csv")"},
      {R"("math" | modulemeta)", R"({"version":-1,"tags":["a","b"],"deps":[{"as":"inner","is_data":false,)"
                                 R"("relpath":"nested"}],"defs":["_hidden/0","twice/1","sum/0"]})"},
      {R"("lib" | modulemeta)", "error: module not found: lib"},
      {R"(import "math" as m; sum)", "compile error: sum/0 is not defined"},
      {R"(include "math"; inner::one)", "compile error: inner::one/0 is not defined"},
      {R"(include "math"; include "peeking"; def mine: 1; g)", "compile error: mine/0 is not defined"},
      {R"(include "loop"; 1)", "compile error: module imports itself: loop"},
      {R"(include "with_main"; 1)", "compile error: " + MODULES + "/with_main.zop: a module holds only definitions"},
      {R"(import "absent" as $a; 1)", "compile error: module not found: absent"},
      {R"(module {a: (1 + 1)}; 1)", "compile error: Module metadata must be constant"},
      {R"(module [1]; 1)", "compile error: Module metadata must be an object"},
  };
  for (const auto& [filter, expected] : cases) EXPECT_EQ(run_filter(filter, options), expected) << filter;
  // The default options have no data loader, so a data import is refused.
  EXPECT_EQ(run_filter(R"(import "t" as $t; 1)"), "compile error: data modules are not supported here");
}

}  // namespace
}  // namespace zop
