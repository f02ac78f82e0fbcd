// The pass from a syntax tree to compiled nodes. Children are compiled from left to right, and the first name that
// cannot be resolved ends the pass.
#pragma once

#include "zop-core/compile/node_store.h"
#include "zop-core/compile/program.h"
#include "zop-core/compile/scope.h"
#include "zop-core/syntax/tree.h"

namespace zop {

/// What the compilers of a filter, of its modules and of the prelude share.
struct CompileContext {
  NodeStore& nodes;
  Scope prelude;  ///< the prelude's definitions that have been called for so far
  bool inline_prelude = true;
  /// The prelude's definitions whose bodies are being compiled in place of a call, innermost last.
  std::vector<const FunctionCell*> inlining;
};

template <class... Args>
std::unexpected<std::string> compile_error(fmt::format_string<Args...> format, Args&&... arguments) {
  return std::unexpected(fmt::format(format, std::forward<Args>(arguments)...));
}

/// Compiles one text, in a scope of its own.
class Compiler {
 public:
  using NodeResult = CompileResult<const CompiledNode*>;

  explicit Compiler(CompileContext& context) : context_(context) {}

  Scope& scope() { return scope_; }

  NodeResult compile_expr(const Expr& expr);
  /// What stands for a left-out filter is `.`.
  NodeResult compile_or_identity(const Expr* expr);

  /// Brings a definition into scope, where its own body sees it too.
  CompileResult<void> bind_definition(const FunctionDef& definition);
  /// Makes `$name` and `$name::name` stand for the values of a data module.
  void bind_data(std::string_view name, Value values);

 private:
  using Names = std::vector<std::string_view>;

  template <class Part>
  auto keep(Part part) {
    return context_.nodes.keep(std::move(part));
  }

  NodeResult compile(const syntax::Identity&);
  NodeResult compile(const syntax::RecurseAll&);
  NodeResult compile(const syntax::Literal& literal);
  NodeResult compile(const syntax::StringInterp& string);
  NodeResult compile(const syntax::Format& format);
  NodeResult compile(const syntax::Index& index);
  NodeResult compile(const syntax::Slice& slice);
  NodeResult compile(const syntax::Iterate& iterate);
  NodeResult compile(const syntax::Try& attempt);
  NodeResult compile(const syntax::ArrayCons& array);
  NodeResult compile(const syntax::ObjectCons& object);
  NodeResult compile(const syntax::Neg& neg);
  NodeResult compile(const syntax::Pipe& pipe);
  NodeResult compile(const syntax::Comma& comma);
  NodeResult compile(const syntax::BinOp& binop);
  NodeResult compile(const syntax::And& both);
  NodeResult compile(const syntax::Or& either);
  NodeResult compile(const syntax::Alternative& alternative);
  NodeResult compile(const syntax::Assign& assign);
  NodeResult compile(const syntax::If& branch);
  NodeResult compile(const syntax::Reduce& reduce);
  NodeResult compile(const syntax::Foreach& foreach);
  NodeResult compile(const syntax::Destructure& destructure);
  NodeResult compile(const syntax::FuncDef& definition);
  NodeResult compile(const syntax::FuncCall& call);
  NodeResult compile(const syntax::Var& variable);
  NodeResult compile(const syntax::Label& label);
  NodeResult compile(const syntax::Break& jump);
  NodeResult compile(const syntax::Loc& location);

  template <class Make>
  NodeResult compile_pair(const Expr* first, const Expr* second, const Make& make);
  CompileResult<CompiledEntry> compile_entry(const ObjectEntry& entry);

  /// Leaves the pattern's variables in scope.
  template <class Syntax>
  CompileResult<Fold> compile_fold(const Syntax& fold);
  /// Adds the pattern's variables to `names`, where the position of each is its slot.
  CompileResult<const CompiledPattern*> compile_pattern(const Pattern& pattern, Names& names);
  CompileResult<PatternEntry> compile_member(const PatternMember& member, Names& names);

  /// Pushes the entry of `definition` onto `scope`, then fills its cell.
  CompileResult<void> define(const FunctionDef& definition, Scope& scope);
  const FunctionCell* find_in_prelude(std::string_view name, size_t arity);

  /// Whether `expr` calls the native `name` without arguments, which no definition or parameter hides.
  bool calls_builtin(const Expr& expr, std::string_view name) const;
  /// A comparison of the builtin `type` with a text, which a node of its own computes faster; null for any other.
  const CompiledNode* compile_type_test(const syntax::BinOp& binop);
  /// The body of a short definition of the prelude that takes only filters, compiled for this call with the
  /// arguments in place of the parameters; null where that cannot be done.
  const CompiledNode* inline_prelude_call(const syntax::FuncCall& call, const FunctionCell& cell,
                                          const NodeList& arguments);
  /// The argument that stands for a parameter of the definition that this compiler inlines. An error if the
  /// parameter is used where the body has bound names of its own, which would lie between the argument and its
  /// environment.
  std::optional<NodeResult> inlined_argument(std::string_view name, size_t arity) const;

  struct Inlined {
    std::span<const std::string_view> params;
    const NodeList& arguments;
  };

  CompileContext& context_;
  Scope scope_;
  const Inlined* inlined_ = nullptr;
};

}  // namespace zop
