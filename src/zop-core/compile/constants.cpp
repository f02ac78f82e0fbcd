/*
 * Folds literal syntax trees into values without evaluating them. const_value hands arrays and
 * objects to helpers that call it back on their parts, so one part that is not constant makes the
 * whole result none.
 */
#include "zop-core/compile/constants.h"

#include <algorithm>

#include "platform/stack.h"

namespace zop {
namespace {

// A null body is `[]`. A body that is not a comma becomes a list of one, so `[1]` and `[1, 2]`
// share the loop.
std::optional<Value> const_array(const Expr* body) {
  if (!body) return Array();
  const auto* comma = body->as<syntax::Comma>();
  Array items;
  for (const Expr* element : comma ? comma_branches(*comma) : std::vector{body}) {
    std::optional<Value> item = const_value(*element);
    if (!item) return std::nullopt;
    items.push_back(std::move(*item));
  }
  return items;
}

std::optional<Value> const_object(std::span<const ObjectEntry> entries) {
  ObjectMap members;
  for (const ObjectEntry& entry : entries) {
    const auto* written_key = std::get_if<const Expr*>(&entry.key);
    const auto* key = written_key ? (*written_key)->as<syntax::Literal>() : nullptr;
    // A key must be a string literal and must come with a value; otherwise the whole object is not
    // constant.
    if (!key || !key->value.is_string() || !entry.value) return std::nullopt;
    std::optional<Value> value = const_value(*entry.value);
    if (!value) return std::nullopt;
    object_insert(members, key->value.string(), std::move(*value));
  }
  return members;
}

}  // namespace

std::vector<const Expr*> comma_branches(const syntax::Comma& comma) {
  std::vector<const Expr*> branches = {comma.right};
  const Expr* left = comma.left;
  // For `(a, b), c` the walk collects c, b, a, hence the reversal. A comma on the right side stays
  // one branch.
  for (; const auto* inner = left->as<syntax::Comma>(); left = inner->left) branches.push_back(inner->right);
  branches.push_back(left);
  std::ranges::reverse(branches);
  return branches;
}

std::optional<Value> const_value(const Expr& expr) {
  return with_stack([&]() -> std::optional<Value> {
    if (const auto* literal = expr.as<syntax::Literal>()) return literal->value;
    if (const auto* array = expr.as<syntax::ArrayCons>()) return const_array(array->body);
    if (const auto* object = expr.as<syntax::ObjectCons>()) return const_object(object->entries);
    const auto* neg = expr.as<syntax::Neg>();
    const std::optional<Value> operand = neg ? const_value(*neg->operand) : std::nullopt;
    if (!operand || !operand->is_number()) return std::nullopt;
    return Value::from_f64(-operand->to_double());
  });
}

}  // namespace zop
