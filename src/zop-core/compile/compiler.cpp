// The constructs that neither bind nor use a name; names.cpp has the others.
#include "zop-core/compile/compiler.h"

#include <functional>

#include "zop-core/compile/constants.h"
#include "zop-core/val/arithmetic.h"
#include "zop-core/val/describe.h"
#include "zop-core/val/scalar.h"

namespace zop {

using NodeResult = Compiler::NodeResult;

NodeResult Compiler::compile_expr(const Expr& expr) {
  // The type of the node picks the overload of compile. Children come back through here, so
  // with_stack is entered at each level of a deeply nested filter.
  return with_stack([&] { return std::visit([&](const auto& node) { return compile(node); }, expr.node); });
}

NodeResult Compiler::compile_or_identity(const Expr* expr) {
  return expr ? compile_expr(*expr) : keep(make_identity());
}

template <class Make>
NodeResult Compiler::compile_pair(const Expr* first, const Expr* second, const Make& make) {
  // Two statements fix the order. As arguments of one call the sides could be compiled in either
  // order, and with errors in both, the one reported would vary.
  NodeRef compiled_first = *TRY(compile_expr(*first));
  NodeRef compiled_second = *TRY(compile_expr(*second));
  return keep(make(compiled_first, compiled_second));
}

NodeResult Compiler::compile(const syntax::Identity&) { return keep(make_identity()); }
NodeResult Compiler::compile(const syntax::RecurseAll&) { return keep(make_recurse_all()); }
NodeResult Compiler::compile(const syntax::Literal& literal) { return keep(make_literal(literal.value)); }
NodeResult Compiler::compile(const syntax::Format& format) { return keep(make_format(std::string(format.name))); }
// A number negated any number of times is a constant, as the number is. The chain is walked once, however long.
NodeResult Compiler::compile(const syntax::Neg& neg) {
  size_t negations = 1;
  const Expr* operand = neg.operand;
  // The count starts at 1 for this node. In `---5` two more are found, and the operand ends at the
  // literal.
  for (; const auto* inner = operand->as<syntax::Neg>(); operand = inner->operand) ++negations;
  if (const auto* literal = operand->as<syntax::Literal>(); literal && is_numeric(literal->value)) {
    Value value = literal->value;
    // The result is used without a check, which rests on the test above that the literal is
    // numeric. Three negations of 5 give -5.
    for (size_t i = 0; i < negations; ++i) value = *negate_value(value);
    return keep(make_literal(std::move(value)));
  }
  // The operand is no negation itself, so it is compiled once and then wrapped, without a
  // recursion for each sign.
  const CompiledNode* node = TRY(compile_expr(*operand));
  for (size_t i = 0; i < negations; ++i) node = keep(make_neg(*node));
  return node;
}
NodeResult Compiler::compile(const syntax::Index& index) { return compile_pair(index.target, index.key, make_index); }
NodeResult Compiler::compile(const syntax::Pipe& pipe) { return compile_pair(pipe.left, pipe.right, make_pipe); }
NodeResult Compiler::compile(const syntax::And& both) { return compile_pair(both.left, both.right, make_and); }
NodeResult Compiler::compile(const syntax::Or& either) { return compile_pair(either.left, either.right, make_or); }

NodeResult Compiler::compile(const syntax::Alternative& alternative) {
  return compile_pair(alternative.left, alternative.right, make_alternative);
}

NodeResult Compiler::compile(const syntax::BinOp& binop) {
  // Null means that this is no such test, and the operator is then compiled in the usual way.
  if (const CompiledNode* test = compile_type_test(binop)) return test;
  return compile_pair(binop.left, binop.right, std::bind_front(make_binop, binop.op));
}

// std::ref is needed because std::bind_front stores copies of its arguments, and the nodes have to
// share the one context.
NodeResult Compiler::compile(const syntax::Assign& assign) {
  return compile_pair(assign.left, assign.right,
                      std::bind_front(make_assign, std::ref(context_.nodes.context()), assign.op));
}

NodeResult Compiler::compile(const syntax::Iterate& iterate) {
  return keep(make_iterate(*TRY(compile_expr(*iterate.target))));
}

NodeResult Compiler::compile(const syntax::Slice& slice) {
  const auto compile_bound = [&](const Expr* bound) {
    // A left-out bound becomes a literal of the default value, so a slice node has three children
    // in any case.
    return bound ? compile_expr(*bound) : keep(make_literal(Value()));
  };
  NodeRef target = *TRY(compile_expr(*slice.target));
  NodeRef start = *TRY(compile_bound(slice.from));
  NodeRef end = *TRY(compile_bound(slice.to));
  return keep(make_slice(target, start, end));
}

NodeResult Compiler::compile(const syntax::Try& attempt) {
  NodeRef body = *TRY(compile_expr(*attempt.body));
  // A missing handler is passed on as a null pointer, not as `.`, so the node can tell the two
  // apart.
  return keep(make_try(body, attempt.handler ? TRY(compile_expr(*attempt.handler)) : nullptr));
}

NodeResult Compiler::compile(const syntax::If& branch) {
  NodeRef condition = *TRY(compile_expr(*branch.condition));
  // `if c then . else empty end` passes its input on or drops it, which one select node does.
  // calls_builtin makes sure that `empty` is the native and not a definition of the same name.
  // Without an else branch this does not apply, since that stands for `.`.
  if (branch.then->as<syntax::Identity>() && branch.otherwise && calls_builtin(*branch.otherwise, "empty"))
    return keep(make_select(condition));
  NodeRef then = *TRY(compile_expr(*branch.then));
  return keep(make_if(condition, then, *TRY(compile_or_identity(branch.otherwise))));
}

NodeResult Compiler::compile(const syntax::Comma& comma) {
  NodeList branches;
  // The branches are added in the order written, and the first that fails ends the loop.
  for (const Expr* branch : comma_branches(comma)) branches.push_back(TRY(compile_expr(*branch)));
  return keep(make_comma(std::move(branches)));
}

NodeResult Compiler::compile(const syntax::StringInterp& string) {
  std::vector<InterpolationPart> parts;
  for (const TextOrExpr& part : string.parts) {
    if (const auto* text = std::get_if<std::string_view>(&part)) {
      // The text is copied, so the node does not depend on what the view points into.
      parts.emplace_back(std::string(*text));
    } else {
      parts.emplace_back(TRY(compile_expr(*std::get<const Expr*>(part))));
    }
  }
  return keep(make_string_interp(std::move(parts), std::optional<std::string>(string.format)));
}

NodeResult Compiler::compile(const syntax::ArrayCons& array) {
  // `[]` has no body and becomes a constant.
  return keep(array.body ? make_array_cons(*TRY(compile_expr(*array.body))) : make_literal(Array()));
}

NodeResult Compiler::compile(const syntax::ObjectCons& object) {
  std::vector<CompiledEntry> entries;
  for (const ObjectEntry& entry : object.entries) entries.push_back(TRY(compile_entry(entry)));
  return keep(make_object_cons(std::move(entries)));
}

CompileResult<CompiledEntry> Compiler::compile_entry(const ObjectEntry& entry) {
  if (const auto* name = std::get_if<std::string_view>(&entry.key)) {
    // The name is resolved as a variable in both forms. `{$x}` takes the text "x" as key and the
    // variable as value, whereas `{$x: 1}` takes the variable's value as the key.
    const CompiledNode* variable = TRY(compile(syntax::Var{*name}));
    if (!entry.value) return CompiledEntry{keep(make_literal(string_from_str(*name))), variable};
    return CompiledEntry{variable, TRY(compile_expr(*entry.value))};
  }
  const Expr& written_key = *std::get<const Expr*>(entry.key);
  // A literal that is no string can be refused right here. The type of any other key is not known
  // until the filter runs.
  if (const auto* literal = written_key.as<syntax::Literal>(); literal && !literal->value.is_string()) {
    return compile_error("Cannot use {} as object key", value_error_text(literal->value));
  }
  const CompiledNode* key = TRY(compile_expr(written_key));
  // `{a}` is short for `{a: .a}`: the value indexes `.` with the same key node, which is compiled
  // once and used twice.
  return CompiledEntry{key,
                       entry.value ? TRY(compile_expr(*entry.value)) : keep(make_index(*keep(make_identity()), *key))};
}

NodeResult Compiler::compile(const syntax::Loc& location) {
  // The location is a constant: the file is a fixed text, and the line comes from the syntax tree.
  return keep(make_literal(ObjectMap{{"file", string_from_str("<top-level>")}, {"line", count_value(location.line)}}));
}

}  // namespace zop
