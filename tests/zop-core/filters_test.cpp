// Runs the tables in filters/, on every road of the evaluator. A case is a line
//     FILTER ==> TRANSCRIPT
// with the transcript of `run_filter`. An indented line continues the one before, and "#" starts a line of comment.
// A case that starts with "deep: " goes too deep for the thread sanitizer, whose build leaves it out.
#include "support/filters.h"
#include "support/depth.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <string_view>
#include <utility>
#include <vector>

namespace zop {
namespace {

const std::filesystem::path TABLES = ZOP_TESTS_DIR "/zop-core/filters";
constexpr std::string_view DEEP = "deep: ";

struct Case {
  int line;
  std::string text;
  bool deep = false;
};

std::vector<Case> read_cases(const std::filesystem::path& path) {
  std::vector<Case> cases;
  std::ifstream file(path);
  std::string text;
  for (int line = 1; std::getline(file, text); ++line) {
    if (text.starts_with(' ')) {
      cases.back().text += text.substr(text.find_first_not_of(' ') - 1);
    } else if (!text.empty() && !text.starts_with('#')) {
      const bool deep = text.starts_with(DEEP);
      cases.push_back({line, deep ? text.substr(DEEP.size()) : text, deep});
    }
  }
  return cases;
}

std::vector<std::string> table_names() {
  std::vector<std::string> names;
  for (const auto& entry : std::filesystem::directory_iterator(TABLES)) names.push_back(entry.path().stem());
  return names;
}

using FilterTable = testing::TestWithParam<std::string>;

TEST_P(FilterTable, HoldsOnEveryRoad) {
  constexpr std::string_view ARROW = " ==>";
  const std::filesystem::path path = TABLES / (GetParam() + ".txt");
  const std::vector<Case> cases = read_cases(path);
  ASSERT_FALSE(cases.empty());
  for (const auto& [line, text, deep] : cases) {
    if (deep && !RUNS_DEEP_TESTS) continue;
    const size_t arrow = text.find(ARROW);
    ASSERT_NE(arrow, text.npos) << path.string() << ":" << line;
    const std::string filter = text.substr(0, arrow);
    const std::string expected = text.substr(std::min(text.find_first_not_of(' ', arrow + ARROW.size()), text.size()));
    const std::pair<CompileOptions, std::string_view> roads[] = {
        {{}, ""},
        {{.streams_only = true}, "\n(by streams only)"},
        {{.inline_prelude = false}, "\n(with every definition called)"},
    };
    for (const auto& [options, road] : roads) {
      const std::string actual = run_filter(filter, options);
      if (actual == expected) continue;
      ADD_FAILURE_AT(path.c_str(), line) << filter << road << "\nexpected: " << expected << "\n  actual: " << actual;
      break;
    }
  }
}

INSTANTIATE_TEST_SUITE_P(Filters, FilterTable, testing::ValuesIn(table_names()),
                         [](const auto& info) { return info.param; });

}  // namespace
}  // namespace zop
