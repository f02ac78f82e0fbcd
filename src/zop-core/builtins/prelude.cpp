/*
 * Parses the embedded library text, either whole or one definition at a time, found by text
 * search.
 */
#include "zop-core/builtins/prelude.h"

#include <fmt/core.h>

#include "zop-core/syntax/parse.h"

namespace zop {
namespace {

constexpr std::string_view PRELUDE =
#include "std.zop.inc"
    ;

Program parse_trusted(std::string_view text) {
  SyntaxResult<Program> program = parse_program(text);
  // The text is built in, so a syntax error ends the program instead of reaching the user's
  // filter.
  if (!program) fatal("std.zop parses");
  return std::move(*program);
}

}  // namespace

Program parse_prelude() { return parse_trusted(PRELUDE); }

std::optional<PreludeDefinition> parse_prelude_definition(std::string_view name, size_t arity) {
  // The newline limits matches to line starts, and the ':' or '(' ends the name, so map does not
  // find map_values.
  const std::string head = fmt::format("\ndef {}{}", name, arity == 0 ? ':' : '(');
  for (size_t start = PRELUDE.find(head); start != PRELUDE.npos; start = PRELUDE.find(head, start + 1)) {
    const std::string_view rest = PRELUDE.substr(start + 1);
    const std::string_view text = rest.substr(0, rest.find("\ndef "));
    Program program = parse_trusted(text);
    // The same name may be defined with several arities, so the search goes on.
    if (program.definitions.front().params.size() != arity) continue;
    return PreludeDefinition{std::move(program), text.rfind(';') + 1};
  }
  return std::nullopt;
}

}  // namespace zop
