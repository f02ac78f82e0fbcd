// The operators. Their operands are evaluated without paths, except those of `//`.
#include "zop-core/eval/marks.h"
#include "zop-core/eval/nodes.h"
#include "zop-core/eval/operators.h"
#include "zop-core/val/scalar.h"

namespace zop {
namespace {

/// One output for each value of `operand`: what `compute` makes of it.
template <class Compute>
Outcome map_values(NodeRef operand, Env env, Output&& input, const Stream& out, const Compute& compute) {
  return for_each_output(operand, env, plain_output(std::move(input.value)), out, [&](Output&& output) -> Outcome {
    return computed_output(TRY(compute(std::move(output.value))), input.path);
  });
}

class Neg final : public CompiledNode {
 public:
  explicit Neg(NodeRef operand) : CompiledNode(yields_with(operand)), operand_(operand) {}

 private:
  Outcome evaluate(Env env, Output input, const Stream& out) const override {
    return map_values(operand_, env, std::move(input), out, negate_value);
  }

  NodeRef operand_;
};

/// The right operand is evaluated first and varies slowest.
class BinOp final : public CompiledNode {
 public:
  BinOp(BinOpKind op, NodeRef left, NodeRef right)
      : CompiledNode(yields_with(left, right)), op_(op), left_(left), right_(right) {}

 private:
  Outcome evaluate(Env env, Output input, const Stream& out) const override {
    return for_each_value(right_, env, std::move(input), out, [&](const Value& right, Output&& input) -> Outcome {
      // A string or a container that is about to grow must be owned, not borrowed.
      const Value* left = left_.borrow(env, input.value);
      if (left && (left->is_number() || op_ >= BinOpKind::Eq)) {
        return computed_output(TRY(apply_binop(op_, *left, right)), input.path);
      }
      return map_values(left_, env, std::move(input), out,
                        [&](Value&& left) { return apply_binop(op_, std::move(left), right); });
    });
  }

  BinOpKind op_;
  NodeRef left_;
  NodeRef right_;
};

/// `and` and `or`, which differ in the truth of the left side that decides the result.
class AndOr final : public CompiledNode {
 public:
  AndOr(bool decisive, NodeRef left, NodeRef right)
      : CompiledNode(yields_with(left, right)), decisive_(decisive), left_(left), right_(right) {}

 private:
  Outcome evaluate(Env env, Output input, const Stream& out) const override {
    return for_each_value(left_, env, std::move(input), out, [&](const Value& left, Output&& input) -> Outcome {
      if (is_truthy(left) == decisive_) return computed_output(Value::from_bool(decisive_), input.path);
      return map_values(right_, env, std::move(input), out,
                        [](const Value& right) -> EvalResult<Value> { return Value::from_bool(is_truthy(right)); });
    });
  }

  bool decisive_;
  NodeRef left_;
  NodeRef right_;
};

/// `left // right`. An error on the left is passed on.
class Alternative final : public CompiledNode {
 public:
  Alternative(NodeRef left, NodeRef right) : CompiledNode(yields_with(right)), left_(left), right_(right) {}

 private:
  Outcome evaluate(Env env, Output input, const Stream& out) const override {
    bool found = false;
    const auto receive = [&](Output&& output) -> EvalResult<void> {
      if (!is_truthy(output.value)) return {};
      found = true;
      return out.put(std::move(output));
    };
    Outcome last = eval_node(left_, env, Output(input), receive);
    if (!last || (*last && is_truthy((*last)->value))) return last;
    if (found) return NO_OUTPUT;
    return eval_node(right_, env, std::move(input), out);
  }

  NodeRef left_;
  NodeRef right_;
};

}  // namespace

NodePtr make_neg(NodeRef operand) { return std::make_unique<Neg>(operand); }
NodePtr make_binop(BinOpKind op, NodeRef left, NodeRef right) { return std::make_unique<BinOp>(op, left, right); }
NodePtr make_and(NodeRef left, NodeRef right) { return std::make_unique<AndOr>(false, left, right); }
NodePtr make_or(NodeRef left, NodeRef right) { return std::make_unique<AndOr>(true, left, right); }
NodePtr make_alternative(NodeRef left, NodeRef right) { return std::make_unique<Alternative>(left, right); }

}  // namespace zop
