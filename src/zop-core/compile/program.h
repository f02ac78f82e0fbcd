// The way into the filter language: compile a text once, then run it on each input.
#pragma once

#include <expected>
#include <functional>
#include <memory>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "zop-core/eval/context.h"
#include "zop-core/eval/eval.h"

namespace zop {

class NodeStore;

/// The error is the message for the user.
template <class T>
using CompileResult = std::expected<T, std::string>;

/// Reads all values of a data module's file into one array.
using DataFileLoader = std::function<CompileResult<Value>(const std::string& path)>;

struct GlobalVariable {
  std::string name;  ///< without the '$'
  Value value;
};

struct CompileOptions {
  std::vector<GlobalVariable> globals;  ///< a later one hides an earlier one of the same name
  std::vector<std::string> search_dirs;
  DataFileLoader data_loader;  ///< without one, data modules are refused
  /// The file that the text was read from, if any; its syntax errors then name it, as those of a module do.
  std::optional<std::string> source_path;
  /// Marks no node and sends every output by stream. It changes only the speed, as the tests show.
  bool streams_only = false;
  /// Compiles a call of a short definition of the prelude as its body. It too changes only the speed.
  bool inline_prelude = true;
};

class CompiledProgram {
 public:
  CompiledProgram(std::unique_ptr<NodeStore> nodes, const CompiledNode& main, VariableFrames globals);
  CompiledProgram(CompiledProgram&&) noexcept;
  ~CompiledProgram();

  EvalContext& context();

  /// Hands each output to `receive` as soon as it is computed. Gives the error, break or halt that ended the outputs,
  /// if one did; `receive` can end them with one of its own.
  EvalResult<void> run(Value input, FunctionRef<EvalResult<void>(Value)> receive);

 private:
  std::unique_ptr<NodeStore> nodes_;
  const CompiledNode* main_;
  VariableFrames globals_;
};

/// The builtins are in scope by themselves: a definition of the prelude is compiled when it is first called for.
CompileResult<CompiledProgram> compile_program(std::string_view text, const CompileOptions& options = {});

}  // namespace zop
