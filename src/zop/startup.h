// From a command line to a compiled filter. Nothing here reads input or creates a file.
#pragma once

#include <string>

#include "zop-core/compile/program.h"
#include "zop/options.h"

namespace zop {

/// The content of the -f file, which must be text.
Fallible<std::string> read_program_file(const std::string& path);

/// Settles `settings.print` by the options, the terminal, NO_COLOR and ZOP_COLORS.
void choose_colors(RunSettings& settings, bool to_terminal);

/// The path to the only member of its input that a filter or a query needs; empty if inputs must be read whole.
std::vector<PathStep> plan_lazy_path(std::string_view text, const RunSettings& settings);

/// Compiles `text`, a filter or a JSONPath query, with the variables and the module directories of the command line.
CompileResult<CompiledProgram> compile_filter(std::string_view text, const ParsedArgs& arguments);

}  // namespace zop
