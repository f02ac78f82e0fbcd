// The constructs that bind or use names. A call is looked up in its scope, then among the natives and in the prelude,
// which have no name and arity in common.
#include <algorithm>

#include "zop-core/builtins/prelude.h"
#include "zop-core/builtins/table.h"
#include "zop-core/compile/compiler.h"

namespace zop {
namespace {

using Kind = ScopeEntry::Kind;

/// A data module is a definition under a name that no filter can spell.
std::string data_name(std::string_view variable) { return fmt::format("$data:{}", variable); }

// Gives a name its position in `names`, adding it at first sight. A repeated name shares its slot:
// in `[$a, $b, $a]` the slots are 0, 1, 0.
size_t slot_of(std::string_view name, std::vector<std::string_view>& names) {
  const auto slot = static_cast<size_t>(std::ranges::find(names, name) - names.begin());
  if (slot == names.size()) names.push_back(name);
  return slot;
}

}  // namespace

using NodeResult = Compiler::NodeResult;

CompileResult<void> Compiler::bind_definition(const FunctionDef& definition) { return define(definition, scope_); }

// The cell enters `scope` before its body is compiled, so that the body can call itself; the body
// is filled in last. `scope` differs from scope_ for prelude definitions, which are stored in the
// shared prelude while their parameters live in the scope of a temporary compiler.
CompileResult<void> Compiler::define(const FunctionDef& definition, Scope& scope) {
  FunctionCell* cell = keep(FunctionCell());
  scope.push({Kind::Definition, std::string(definition.name), definition.params.size(), cell});

  const Scope::Block parameters(scope_);
  // A `$b` parameter can be used both as the filter `b` and as the variable `$b`, so it gets two
  // entries. All closures are pushed first, then the variables: for parameters `a` and `$b`,
  // value_params is {1}, and in the body `$b` has index 0, `b` index 1 and `a` index 2. The frames
  // made by a call must follow this order.
  for (size_t position = 0; const std::string_view name : definition.params) {
    if (name.starts_with('$')) cell->value_params.push_back(position);
    scope_.push(Kind::Closure, name.substr(name.starts_with('$')));
    ++position;
  }
  for (const size_t position : cell->value_params) scope_.push(Kind::Variable, definition.params[position].substr(1));
  cell->body = TRY(compile_expr(*definition.body));
  return {};
}

// The values are one literal node, reachable as both `$name` and `$name::name`. Being definitions,
// the entries take no run-time frame and shift no index.
void Compiler::bind_data(std::string_view name, Value values) {
  const FunctionCell* cell = keep(FunctionCell{.body = keep(make_literal(std::move(values)))});
  scope_.push({Kind::Definition, data_name(name), 0, cell});
  scope_.push({Kind::Definition, data_name(fmt::format("{0}::{0}", name)), 0, cell});
}

// Compiles a prelude definition on first use and keeps it in the shared context for later calls,
// from other modules too. The new Compiler hides the caller's names from it. Null means that the
// prelude has no such name and arity.
const FunctionCell* Compiler::find_in_prelude(std::string_view name, size_t arity) {
  if (!context_.prelude.lookup_function(name, arity)) {
    const std::optional<PreludeDefinition> source = parse_prelude_definition(name, arity);
    if (!source) return nullptr;
    if (!Compiler(context_).define(source->definition(), context_.prelude)) fatal("std.zop compiles");
  }
  return context_.prelude.lookup_function(name, arity)->cell;
}

NodeResult Compiler::compile(const syntax::FuncDef& definition) {
  const Scope::Block block(scope_);
  TRY(bind_definition(*definition.definition));
  return compile_expr(*definition.rest);
}

NodeResult Compiler::compile(const syntax::FuncCall& call) {
  NodeList arguments;
  // Arguments are compiled first, in the caller's scope, so an undefined name in an argument is
  // reported before one in the call.
  for (const Expr* argument : call.arguments) arguments.push_back(TRY(compile_expr(*argument)));
  const size_t arity = arguments.size();

  if (const std::optional<Scope::Found> found = scope_.lookup_function(call.name, arity)) {
    // A closure parameter is stored with arity 0, so a call that finds one has no arguments to
    // pass on.
    return keep(found->cell ? make_call_def(*found->cell, found->index, std::move(arguments))
                            : make_call_closure(found->index));
  }
  if (std::optional<NodeResult> argument = inlined_argument(call.name, arity)) return std::move(*argument);
  if (call.name == "env" && arity == 0) return compile(syntax::Var{"ENV"});
  if (const Native* native = lookup_builtin(call.name, arity)) {
    return keep(make_call_native(context_.nodes.context(), *native, std::move(arguments)));
  }
  // The prelude's definitions see no variables, so it does not matter which frames lie below their own.
  if (const FunctionCell* cell = find_in_prelude(call.name, arity)) {
    // Null means that inlining was declined, not that it failed. The arguments were not moved
    // from, so the ordinary call can still take them.
    if (const CompiledNode* body = inline_prelude_call(call, *cell, arguments)) return body;
    return keep(make_call_def(*cell, 0, std::move(arguments)));
  }
  return compile_error("{}/{} is not defined", call.name, arity);
}

// Repeats the lookup order of a call, so that a user's own definition of `name`, or an inlined
// parameter called so, is not mistaken for the builtin.
bool Compiler::calls_builtin(const Expr& expr, std::string_view name) const {
  const auto* call = expr.as<syntax::FuncCall>();
  return call && call->name == name && call->arguments.empty() && !scope_.lookup_function(name, 0) &&
         !inlined_argument(name, 0) && lookup_builtin(name, 0);
}

// Compiles a comparison of `type` with a string literal, on either side, to one node. `"null" !=
// type` gives the text "null" and false for equality. Null means that the comparison has another
// form.
const CompiledNode* Compiler::compile_type_test(const syntax::BinOp& binop) {
  if (binop.op != BinOpKind::Eq && binop.op != BinOpKind::Ne) return nullptr;
  const auto text_of = [](const Expr* side) -> const Value* {
    const auto* literal = side->as<syntax::Literal>();
    return literal && literal->value.is_string() ? &literal->value : nullptr;
  };
  const Value* text = calls_builtin(*binop.left, "type") ? text_of(binop.right) : nullptr;
  if (!text && calls_builtin(*binop.right, "type")) text = text_of(binop.left);
  if (!text) return nullptr;
  return keep(make_type_test(std::string(text->text()), binop.op == BinOpKind::Eq));
}

// A call of `select(f)` costs more than the test it makes, and `map(f)` and `numbers` are called for every value
// of large inputs. A definition of the prelude sees no names but its parameters, so its body can be compiled where
// it is called and run in the caller's environment, as long as each parameter is used where the body has not bound
// a name of its own. Recursion and long bodies are left to calls, so that the program stays small.
const CompiledNode* Compiler::inline_prelude_call(const syntax::FuncCall& call, const FunctionCell& cell,
                                                  const NodeList& arguments) {
  constexpr size_t MAX_TEXT_SIZE = 100;
  constexpr size_t MAX_NESTING = 4;
  if (!context_.inline_prelude || context_.inlining.size() == MAX_NESTING) return nullptr;
  // Parameters with a '$' need variable frames, which inlining does not create. A cell already in
  // the list is being inlined further out, so this call is recursive.
  if (!cell.value_params.empty() || std::ranges::find(context_.inlining, &cell) != context_.inlining.end())
    return nullptr;
  const std::optional<PreludeDefinition> source = parse_prelude_definition(call.name, arguments.size());
  if (!source || source->text_size > MAX_TEXT_SIZE) return nullptr;

  const Inlined inlined{source->definition().params, arguments};
  Compiler inliner(context_);
  inliner.inlined_ = &inlined;
  // Must be in place while the body is compiled, since nested prelude calls check the list for
  // recursion and depth. Four definitions can be open at once; a fifth level becomes a call.
  context_.inlining.push_back(&cell);
  const NodeResult body = inliner.compile_expr(*source->definition().body);
  context_.inlining.pop_back();
  // An error in the inlined body, such as a parameter used under a binding, is dropped here and
  // leads to an ordinary call.
  return body.value_or(nullptr);
}

// None means that the name is no inlined parameter, and the lookup goes on. An error makes the
// caller give up inlining.
std::optional<NodeResult> Compiler::inlined_argument(std::string_view name, size_t arity) const {
  if (!inlined_ || arity != 0) return std::nullopt;
  const auto param = std::ranges::find(inlined_->params, name);
  if (param == inlined_->params.end()) return std::nullopt;
  // The argument's indexes count frames from the caller's environment. If the body had bound a
  // variable, an argument `$x` with index 0 would read that variable instead.
  if (scope_.frame_count() != 0) return compile_error("{} is used under a binding", name);
  return inlined_->arguments[static_cast<size_t>(param - inlined_->params.begin())];
}

NodeResult Compiler::compile(const syntax::Var& variable) {
  if (const auto found = scope_.lookup(Kind::Variable, variable.name)) return keep(make_var_ref(found->index));
  // The data module's literal stands in for the variable itself, so no call is made.
  if (const auto found = scope_.lookup_function(data_name(variable.name), 0)) return found->cell->body;
  if (variable.name == "ENV") return compile(syntax::FuncCall{"$__env"});
  if (variable.name == "__prog_args") return keep(make_literal(Array()));
  return compile_error("${} is not defined", variable.name);
}

NodeResult Compiler::compile(const syntax::Label& label) {
  const Scope::Block block(scope_);
  // A label takes a frame as a variable does, so indexes inside it count it. A `break $out`
  // directly under one variable binding inside `label $out` gets index 1.
  scope_.push(Kind::Label, label.name);
  return keep(make_label(context_.nodes.context(), *TRY(compile_expr(*label.body))));
}

NodeResult Compiler::compile(const syntax::Break& jump) {
  const std::optional<Scope::Found> label = scope_.lookup(Kind::Label, jump.name);
  if (!label) return compile_error("$*label-{} is not defined", jump.name);
  return keep(make_break_ref(label->index));
}

// The caller must hold a Scope::Block, as the pattern's variables are left in the scope on return;
// foreach needs them there for its extract filter. Source and init are compiled before the push
// and so do not see them.
template <class Syntax>
CompileResult<Fold> Compiler::compile_fold(const Syntax& fold) {
  NodeRef source = *TRY(compile_expr(*fold.source));
  NodeRef init = *TRY(compile_expr(*fold.init));
  Names names;
  const CompiledPattern* pattern = TRY(compile_pattern(*fold.pattern, names));
  scope_.push_variables(names);
  return Fold{{pattern, names.size()}, source, init, *TRY(compile_expr(*fold.update))};
}

NodeResult Compiler::compile(const syntax::Reduce& reduce) {
  const Scope::Block block(scope_);
  return keep(make_reduce(TRY(compile_fold(reduce))));
}

NodeResult Compiler::compile(const syntax::Foreach& foreach) {
  const Scope::Block block(scope_);
  const Fold fold = TRY(compile_fold(foreach));
  return keep(make_foreach(fold, *TRY(compile_or_identity(foreach.extract))));
}

NodeResult Compiler::compile(const syntax::Destructure& destructure) {
  NodeRef source = *TRY(compile_expr(*destructure.source));
  Names names;
  std::vector<Binder> alternatives;
  for (const Pattern& pattern : destructure.patterns) alternatives.push_back({TRY(compile_pattern(pattern, names))});
  // The alternatives share one list of names, and later ones can add to it, so the count is set
  // once all are compiled. With the patterns `[$a]` and `[$b]`, both get two slots, though each
  // fills one.
  for (Binder& binder : alternatives) binder.slot_count = names.size();
  const Scope::Block block(scope_);
  scope_.push_variables(names);
  NodeRef body = *TRY(compile_expr(*destructure.body));
  return keep(make_destructure(source, std::move(alternatives), body));
}

CompileResult<const CompiledPattern*> Compiler::compile_pattern(const Pattern& pattern, Names& names) {
  return with_stack([&]() -> CompileResult<const CompiledPattern*> {
    if (const auto* variable = std::get_if<syntax::VarPattern>(&pattern.node)) {
      return keep(CompiledPattern{slot_of(variable->name, names)});
    }
    if (const auto* array = std::get_if<syntax::ArrayPattern>(&pattern.node)) {
      CompiledPattern::Items items;
      for (const Pattern& item : array->items) items.push_back(TRY(compile_pattern(item, names)));
      return keep(CompiledPattern{std::move(items)});
    }
    CompiledPattern::Entries entries;
    for (const PatternMember& member : std::get<syntax::ObjectPattern>(pattern.node).members) {
      entries.push_back(TRY(compile_member(member, names)));
    }
    return keep(CompiledPattern{std::move(entries)});
  });
}

CompileResult<PatternEntry> Compiler::compile_member(const PatternMember& member, Names& names) {
  PatternEntry entry{};
  if (const auto* name = std::get_if<std::string_view>(&member.key)) {
    // A bare `$name` member uses its name twice, as the key to look up and as the variable to
    // bind. It can still carry a pattern of its own.
    entry.key = keep(make_literal(string_from_str(*name)));
    entry.slot = slot_of(*name, names);
  } else {
    // A computed key sees the variables that stand before it in the pattern.
    const Expr& key = *std::get<const Expr*>(member.key);
    // In `{$a, ($a): $b}` the second key has visible 1 and finds `$a` at index 0. A literal key
    // needs no variables, so it asks for none.
    entry.visible = key.as<syntax::Literal>() ? 0 : names.size();
    // The block ends before the member's own pattern is compiled, because keys nested in that
    // pattern push the whole list of earlier names again.
    const Scope::Block block(scope_);
    scope_.push_variables(std::span(names).first(entry.visible));
    entry.key = TRY(compile_expr(key));
  }
  if (member.pattern) entry.pattern = TRY(compile_pattern(*member.pattern, names));
  return entry;
}

}  // namespace zop
