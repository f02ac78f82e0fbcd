#pragma once

#include <optional>
#include <span>
#include <string>

#include "zop-core/compile/program.h"
#include "zop/options.h"

namespace zop {

struct RunOutcome {
  int status = 0;  ///< after a halt, its code
  bool halted = false;
  std::optional<bool> last_output_is_true;  ///< nothing if there was no output

  bool succeeded() const { return status == 0 && !halted; }

  /// Output was lost. That overrides any status but a halt's own sign of failure.
  void note_failed_write() {
    if (!halted || status == 0) status = STATUS_RUNTIME_ERROR;
  }
};

/// Applies `program` to the values of the files at `paths`, writes its results to `descriptor`, and reports failures.
RunOutcome run_filter_over_inputs(CompiledProgram& program, const RunSettings& settings,
                                  std::span<const std::string> paths, int descriptor);

}  // namespace zop
