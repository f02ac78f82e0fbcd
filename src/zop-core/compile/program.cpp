/*
 * Ties parsing, linking and evaluation together. compile_program fills a NodeStore through
 * link_program, then wraps it with the main node and the frames of the globals; run evaluates that
 * node for one input.
 */
#include "zop-core/compile/program.h"

#include "platform/utf8.h"
#include "zop-core/compile/compiler.h"
#include "zop-core/compile/link.h"
#include "zop-core/compile/node_store.h"
#include "zop-core/syntax/parse.h"

namespace zop {

// main_ points into the store, which stays in place on the heap when the program is moved.
CompiledProgram::CompiledProgram(std::unique_ptr<NodeStore> nodes, const CompiledNode& main, VariableFrames globals)
    : nodes_(std::move(nodes)), main_(&main), globals_(std::move(globals)) {}
// Defaulted here because NodeStore is an incomplete type in the header, and unique_ptr needs the
// full type to delete it.
CompiledProgram::CompiledProgram(CompiledProgram&&) noexcept = default;
CompiledProgram::~CompiledProgram() = default;

EvalContext& CompiledProgram::context() { return nodes_->context(); }

EvalResult<void> CompiledProgram::run(Value input, FunctionRef<EvalResult<void>(Value)> receive) {
  return eval_into(*main_, globals_.env(), plain_output(std::move(input)),
                   [&](Output&& output) { return with_roomy_stack([&] { return receive(std::move(output.value)); }); });
}

CompileResult<CompiledProgram> compile_program(std::string_view text, const CompileOptions& options) {
  const SyntaxResult<Program> program = parse_program(text);
  if (!program) {
    if (!options.source_path) return std::unexpected(program.error().text());
    return compile_error("{}: {}", utf8_lossy(*options.source_path), program.error().text());
  }

  auto nodes = std::make_unique<NodeStore>(options.streams_only);
  nodes->context().search_dirs = options.search_dirs;
  const CompiledNode& main = *TRY(link_program(*program, options, *nodes));

  Array globals;
  // Same order as the pushes in bind_top_level, on which the variables' indexes rest.
  for (const GlobalVariable& global : options.globals) globals.push_back(global.value);
  return CompiledProgram(std::move(nodes), main, VariableFrames(nullptr, globals));
}

}  // namespace zop
