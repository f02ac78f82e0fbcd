#pragma once

#include <span>
#include <string>

#include "zop-core/compile/program.h"
#include "zop/options.h"

namespace zop {

/// Replaces each file by the program's results on it, and gives the exit status. Whatever goes wrong, a file holds
/// either its old content or all of its new one.
Fallible<int> rewrite_in_place(CompiledProgram& program, RunSettings settings, std::span<const std::string> paths);

}  // namespace zop
