// What can be told from a filter's text before it runs: whether it is a JSONPath query, and which member of its input
// is all that it looks at. Of a JSON-Mmap input, only that member need be read.
#pragma once

#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "vemk/mmap/path.h"

namespace zop {

struct JsonPathFilter {
  std::string filter;      ///< the call of `jsonpath` that stands for the query
  std::string_view query;  ///< the text without the blanks around it
};

/// None if `text` is an ordinary filter, as "$x" is.
std::optional<JsonPathFilter> jsonpath_filter_rewrite(std::string_view text);

/// The whole path of a singular query with plain names and small indexes; of any other, no steps.
std::vector<PathStep> jsonpath_lazy_keys(std::string_view query);

/// The constant path with which a filter begins; no steps if it needs its whole input, or does not parse.
std::vector<PathStep> plan_static_prefix(std::string_view filter);

/// The text by which a JSON-Mmap table names the member.
std::string render_static_path(std::span<const PathStep> steps);

/// The least value in which `steps` lead to `member`.
Value rebuild_skeleton(std::span<const PathStep> steps, Value member);

}  // namespace zop
