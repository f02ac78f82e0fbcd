// The builtins that are written in the filter language: std.zop, embedded when zop is built.
//
// A filter uses a few of them, and parsing them all would show in zop's start-up time. So each top-level definition,
// and no other, starts a line with "def ", by which it is found and parsed on its own.
#pragma once

#include <optional>
#include <string_view>

#include "zop-core/syntax/tree.h"

namespace zop {

/// All definitions.
Program parse_prelude();

/// One definition of the prelude, parsed on its own.
struct PreludeDefinition {
  Program program;
  size_t text_size;  ///< of its text, up to the last ';' before the next definition

  const FunctionDef& definition() const { return program.definitions.front(); }
};

/// The definition with this name and arity, if there is one.
std::optional<PreludeDefinition> parse_prelude_definition(std::string_view name, size_t arity);

}  // namespace zop
