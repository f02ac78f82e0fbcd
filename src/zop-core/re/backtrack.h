// The backtracking engine: it runs any pattern, and gives up after a fixed number of steps.
#pragma once

#include "zop-core/re/program.h"

namespace zop::re {

struct BacktrackRegex {
  Program program;
  std::vector<CharClass> class_sets;
};

RegexResult<BacktrackRegex> bt_compile(SyntaxTree tree);

/// Whether there is a match that starts at or after byte `start`; fills `groups` from the first one.
RegexResult<bool> bt_search(const BacktrackRegex& regex, std::string_view text, size_t start, GroupSpans groups);

}  // namespace zop::re
