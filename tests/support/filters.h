#pragma once

#include <string>
#include <string_view>

#include "zop-core/compile/program.h"
#include "zop-core/fmt/printer.h"

namespace zop {

inline std::string describe_failure(const EvalError& failure) {
  if (failure.is_halt()) return "halt: " + std::to_string(failure.exit_code());
  if (failure.is_break()) return "break";
  if (failure.value().is_string()) return "error: " + std::string(failure.value().text());
  return "error value: " + value_to_json(failure.value());
}

/// Runs a filter on null, with 1, 2 and 3 as the further inputs. Gives all that happened, in order and separated by
/// spaces: each output as JSON, each message to standard error in angle brackets, and what ended the outputs.
inline std::string run_filter(std::string_view filter, const CompileOptions& options = {}) {
  CompileResult<CompiledProgram> program = compile_program(filter, options);
  if (!program) return "compile error: " + program.error();

  std::string transcript;
  const auto note = [&](const std::string& event) { transcript += (transcript.empty() ? "" : " ") + event; };
  program->context().error_writer = [&](std::string_view text) {
    note("<" + std::string(text.substr(0, text.size() - text.ends_with('\n'))) + ">");
  };
  program->context().input_callback = [taken = 0]() mutable -> std::optional<Value> {
    if (taken == 3) return std::nullopt;
    return Value::from_f64(++taken);
  };
  const EvalResult<void> ending = program->run(Value(), [&](Value output) -> EvalResult<void> {
    note(value_to_json(output));
    return {};
  });
  if (!ending) note(describe_failure(ending.error()));
  return transcript;
}

}  // namespace zop
