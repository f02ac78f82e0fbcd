#pragma once

#include "zop-core/compile/program.h"
#include "zop-core/syntax/tree.h"

namespace zop {

/// Compiles `program` and the modules that it names into `nodes`; gives the main filter.
CompileResult<const CompiledNode*> link_program(const Program& program, const CompileOptions& options,
                                                NodeStore& nodes);

}  // namespace zop
