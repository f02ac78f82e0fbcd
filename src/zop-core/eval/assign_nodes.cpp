// The assignments. All paths of the left side are collected before anything changes; each is then read and written in
// the value as the earlier ones left it.
#include "zop-core/eval/marks.h"
#include "zop-core/eval/nodes.h"
#include "zop-core/eval/operators.h"
#include "zop-core/eval/paths.h"
#include "zop-core/val/scalar.h"

namespace zop {
namespace {

/// Puts at `path` what `change` makes of the value there; false if it makes nothing. With `take` that value is moved
/// out where possible, so that it can be changed in place, and null stays behind if nothing comes back.
template <class Change>
EvalResult<bool> update_at_path(Value& root, Path path, bool take, const Change& change) {
  Value* slot = find_path_slot(root, path);
  if (!slot && !path.empty() && path.back().is_string()) {
    // A key that an object lacks, as when counting into one, is added without looking for it twice more.
    Value* parent = path.size() == 1 ? &root : find_path_slot(root, path.first(path.size() - 1));
    if (parent && parent->is_object()) {
      std::optional<Value> changed = TRY(change(Value()));
      if (changed) object_push_entry(parent->object(), path.back().string(), std::move(*changed));
      return changed.has_value();
    }
  }
  std::optional<Value> changed = TRY(change(slot ? take_if(take, *slot) : TRY(get_path_value(root, path))));
  if (!changed) return false;
  if (slot) {
    *slot = std::move(*changed);
  } else {
    TRY(set_path_value(root, path, std::move(*changed)));
  }
  return true;
}

/// The key of the one path of `left` in `root`, when `left` is `.[key]` with a simple key and `root` an object: the
/// commonest left side, as when counting into an object, is then known without the paths being built.
std::optional<Value> member_key(const CompiledNode& left, Env env, const Value& root) {
  if (!root.is_object()) return std::nullopt;
  Value scratch;
  const Value* key = left.peek_member_key(env, root, scratch);
  if (!key || !key->is_string()) return std::nullopt;
  return *key;  // a copy, since the key may lie in the object that is about to change
}

/// `left |= right`: the first output of `right` replaces each value, and those without one are deleted at the end.
class Update final : public CompiledNode {
 public:
  Update(EvalContext& context, NodeRef left, NodeRef right)
      : CompiledNode({.always_yields = true}), context_(context), left_(left), right_(right) {}

 private:
  Outcome evaluate(Env env, Output input, const Stream& out) const override {
    const auto first_output = [&](Value current) -> EvalResult<std::optional<Value>> {
      std::optional<Output> first = TRY(eval_limited(context_, right_, env, plain_output(std::move(current)), out, 1));
      if (!first) return std::nullopt;
      return std::move(first->value);
    };
    if (const std::optional<Value> key = member_key(left_, env, input.value)) {
      if (!TRY(update_at_path(input.value, Path(&*key, 1), true, first_output))) {
        input.value = TRY(delete_paths(std::move(input.value), Array{Array{*key}}));
      }
      return computed_output(std::move(input.value), input.path);
    }
    const Array paths = TRY(eval_paths(left_, env, input.value));
    Array deleted;
    for (const Value& path : paths) {
      // A later path must still see a value that is going to be deleted.
      const bool take = right_.always_yields() || &path == &paths.back();
      if (!TRY(update_at_path(input.value, path.array(), take, first_output))) deleted.push_back(path);
    }
    if (!deleted.empty()) input.value = TRY(delete_paths(std::move(input.value), deleted));
    return computed_output(std::move(input.value), input.path);
  }

  EvalContext& context_;
  NodeRef left_;
  NodeRef right_;
};

/// `=`, `//=` and the arithmetic assignments: one output for each value of `right`, which sees the whole input.
class Assign final : public CompiledNode {
 public:
  Assign(BinOpKind op, NodeRef left, NodeRef right)
      : CompiledNode(yields_with(right)), op_(op), left_(left), right_(right) {}

 private:
  Outcome evaluate(Env env, Output input, const Stream& out) const override {
    return for_each_value(right_, env, std::move(input), out, [&](const Value& operand, Output&& input) -> Outcome {
      if (const std::optional<Value> key = member_key(left_, env, input.value)) {
        TRY(assign(input.value, Path(&*key, 1), operand));
      } else {
        const Array paths = TRY(eval_paths(left_, env, input.value));
        for (const Value& path : paths) TRY(assign(input.value, path.array(), operand));
      }
      return computed_output(std::move(input.value), input.path);
    });
  }

  EvalResult<void> assign(Value& root, Path path, const Value& operand) const {
    if (op_ == BinOpKind::Set) return set_path_value(root, path, operand);
    TRY(update_at_path(root, path, true, [&](Value current) -> EvalResult<std::optional<Value>> {
      if (op_ == BinOpKind::AltUpdate) return is_truthy(current) ? std::move(current) : Value(operand);
      return TRY(apply_binop(op_, std::move(current), operand));
    }));
    return {};
  }

  BinOpKind op_;
  NodeRef left_;
  NodeRef right_;
};

}  // namespace

NodePtr make_assign(EvalContext& context, BinOpKind op, NodeRef left, NodeRef right) {
  if (op == BinOpKind::Update) return std::make_unique<Update>(context, left, right);
  return std::make_unique<Assign>(op, left, right);
}

}  // namespace zop
