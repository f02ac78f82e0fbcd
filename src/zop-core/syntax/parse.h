#pragma once

#include <string_view>

#include "zop-core/syntax/error.h"
#include "zop-core/syntax/tree.h"

namespace zop {

/// How deep terms and chains of operators may nest.
inline constexpr size_t MAX_NESTING = 10'000;

/// Parses a filter, the prelude or a module. A lexical error anywhere wins over an error of grammar.
SyntaxResult<Program> parse_program(std::string_view text);

}  // namespace zop
