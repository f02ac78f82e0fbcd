// A filter must not be able to tell whether its input was read whole or only in the member that it looks at: the
// documents here carry tables from our own writer, intact, stale and damaged.
#include <gtest/gtest.h>

#include "platform/ascii.h"
#include "support/filters.h"
#include "support/json.h"
#include "vemk/api/read.h"
#include "vemk/api/write.h"
#include "zop-core/jsonpath/plan.h"

namespace zop {
namespace {

constexpr std::string_view DOCUMENT =
    R"({"a":{"b":[12,"xy",[3.5,-4e2]],"c":null},"ab":true,"list":[{"k":1},{"k":22}],"n":123456,"s":"text"})";

const std::string_view FILTERS[] = {
    ".",
    ".a",
    ".a.b",
    ".a.b[0]",
    ".a.b[1]",
    ".a.b[2][1]",
    ".a.b[7]",
    ".a.c",
    ".ab",
    ".list[1].k",
    ".list[0]",
    ".n",
    ".n + 1",
    ".s | length",
    ".a | keys",
    ".a.b[]",
    ".list[].k",
    ".x.y",
    ".a.b.c",
    ".a.b[0] | tojson",
    ".list | length",
    "$.a.b[1]",
    "$.list[1].k",
    "$.n",
    "$.a.b[*]",
    "$..k",
    "$.x",
    "$.a['b']",
};

std::string with_table(const WriteOptions& options) {
  WriteOptions indexed = options;
  indexed.mmap_table = true;
  return std::string(write_value(from_json(DOCUMENT), indexed).value().text());
}

std::string run_on(std::string_view filter, const Value& input) {
  const std::optional<JsonPathFilter> query = jsonpath_filter_rewrite(filter);
  CompileResult<CompiledProgram> program = compile_program(query ? std::string_view(query->filter) : filter);
  if (!program) return "compile error: " + program.error();
  std::string outputs;
  const EvalResult<void> ending = program->run(input, [&](Value output) -> EvalResult<void> {
    outputs += value_to_json(output) + " ";
    return {};
  });
  return ending ? outputs : outputs + describe_failure(ending.error());
}

/// What the filter gives on the file read lazily, and read whole; the read's error where there is one.
std::pair<std::string, std::string> both_ways(std::string_view filter, std::string_view file) {
  const Bytes bytes = as_bytes(file);
  const ReadOptions options{.use_mmap = true};
  const Result<Value> whole = read_value(bytes, options);
  const std::optional<JsonPathFilter> query = jsonpath_filter_rewrite(filter);
  const std::vector<PathStep> steps = query ? jsonpath_lazy_keys(query->query) : plan_static_prefix(filter);
  const Result<MemberOrWhole> part = read_member_or_whole(bytes, render_static_path(steps), options);
  if (!whole || !part) return {to_json(whole), part ? "read" : part.error().text()};
  const Value lazy = rebuild_skeleton(std::span(steps).first(part->steps), part->value);
  return {run_on(filter, lazy), run_on(filter, *whole)};
}

void expect_no_difference(std::string_view file) {
  for (const std::string_view filter : FILTERS) {
    const auto [lazy, whole] = both_ways(filter, file);
    EXPECT_EQ(lazy, whole) << filter;
  }
}

std::vector<std::string> indexed_files() {
  return {with_table({.format = DataFormat::Json}),
          with_table({.json_options = {.indent = "  "}, .format = DataFormat::Json}), with_table({}),
          with_table({.bjdata_options = {.alignment = 32}})};
}

TEST(LazyReading, GivesTheSameOutputs) {
  for (const std::string& file : indexed_files()) {
    SCOPED_TRACE(testing::PrintToString(file));
    expect_no_difference(file);
  }
}

// Edits of the document after its table was written: of the same size, longer, and shorter.
TEST(LazyReading, NoticesAStaleTable) {
  for (const std::string& file : indexed_files()) {
    for (const auto& [from, to] : {std::pair{"text", "TEXT"}, {"text", "longer text"}, {"text", "t"}}) {
      std::string edited = file;
      edited.replace(edited.rfind(from), std::string_view(from).size(), to);
      SCOPED_TRACE(testing::PrintToString(edited));
      expect_no_difference(edited);
    }
  }
}

// Each number of the table in turn, one more and one less; the document stays intact.
TEST(LazyReading, NoticesADamagedTable) {
  const std::string file = with_table({.format = DataFormat::Json});
  const size_t table_end = file.find("\n{");
  for (size_t at = 0; at < table_end; ++at) {
    if (!is_digit(file[at]) || at == 0 || !std::string_view("[,").contains(file[at - 1])) continue;
    const size_t digits = file.find_first_not_of("0123456789", at) - at;
    const uint64_t number = std::stoull(file.substr(at, digits));
    for (const uint64_t changed : {number + 1, number - 1}) {
      std::string damaged = file;
      damaged.replace(at, digits, std::to_string(changed));
      SCOPED_TRACE(testing::PrintToString(damaged));
      expect_no_difference(damaged);
    }
  }
}

}  // namespace
}  // namespace zop
