/*
 * Keeps one shared set of compact options and parses colour lists, checking the whole spec before
 * any colour is replaced.
 */
#include "zop-core/fmt/print_options.h"

#include <algorithm>
#include <ranges>

namespace zop {

const PrintOptions& compact_print_options() {
  static const PrintOptions options{.indent = 0};
  return options;
}

bool parse_color_spec(PrintOptions& options, std::string_view spec) {
  const auto fields = static_cast<size_t>(std::ranges::count(spec, ':')) + 1;
  if (fields > options.colors.size() || spec.find_first_not_of("0123456789;:") != std::string_view::npos) return false;
  for (std::string& color : options.colors | std::views::take(fields)) {
    color = spec.substr(0, spec.find(':'));
    // The last field has no colon behind it, so `min` keeps the cut within the text.
    spec.remove_prefix(std::min(color.size() + 1, spec.size()));
  }
  return true;
}

}  // namespace zop
