#pragma once

#include <string_view>

namespace zop {

/// Stops the program because one of its own invariants is broken. Bad input never leads here.
[[noreturn, gnu::cold]] void fatal(std::string_view message);

}  // namespace zop
