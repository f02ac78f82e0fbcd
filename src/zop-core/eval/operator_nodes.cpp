// The operators. Their operands are evaluated without paths, except those of `//`.
#include "zop-core/eval/marks.h"
#include "zop-core/eval/nodes.h"
#include "zop-core/eval/operators.h"
#include "zop-core/val/describe.h"
#include "zop-core/val/scalar.h"

namespace zop {
namespace {

/// One output for each value of `operand`: what `compute` makes of it.
template <class Compute>
Outcome map_values(NodeRef operand, Env env, Output&& input, const Stream& out, const Compute& compute) {
  // Only the value is moved into the operand's input; `input.path` stays behind and is read again
  // for each output. The operand runs on a plain output, so no path is tracked for it.
  return for_each_output(operand, env, plain_output(std::move(input.value)), out, [&](Output&& output) -> Outcome {
    // A plain path stays plain, while a root or keyed one becomes not-a-path, so that a later step
    // into the result is an error.
    return computed_output(TRY(compute(std::move(output.value))), input.path);
  });
}

/// Simple where its operand is, so that `-1` and `-$x` are values that are the same for every input.
class Neg final : public CompiledNode {
 public:
  // The depth is one more than the operand's: 2 over a leaf of depth 1. Over an operand of depth
  // 16 it is 0, and the node is not marked simple.
  explicit Neg(NodeRef operand) : CompiledNode(simple_with(operand)), operand_(operand) {}

 private:
  Outcome evaluate(Env env, Output input, const Stream& out) const override {
    Value scratch;
    // Moving out of `scratch` relies on `evaluate_simple` leaving its result there whenever it
    // returns a pointer.
    if (peek(env, input.value, scratch)) return computed_output(std::move(scratch), input.path);
    return map_values(operand_, env, std::move(input), out, negate_value);
  }

  const Value* evaluate_simple(Env env, const Value& input, Value& scratch) const override {
    Value computed;
    const Value* operand = operand_.peek(env, input, computed);
    // Null means "no quick answer", not an error: `evaluate` then goes through `map_values`, where
    // a failure of `negate_value` can be passed on.
    if (!operand || !is_numeric(*operand)) return nullptr;
    // The result is dereferenced unchecked, which depends on the numeric test above.
    scratch = *negate_value(*operand);
    return &scratch;
  }

  NodeRef operand_;
};

/// The right operand is evaluated first and varies slowest. Only comparisons are scanned: arithmetic on a generator's
/// outputs keeps to the number kinds that evaluation gives.
class BinOp final : public CompiledNode {
 public:
  BinOp(BinOpKind op, NodeRef left, NodeRef right)
      : CompiledNode(is_comparison(op) ? simple_or_scanned_with(left, right) : simple_with(left, right)),
        op_(op),
        left_(left),
        right_(right) {}

 private:
  // With several values on both sides, the outer loop runs over the right: `(1, 2) + (10, 20)`
  // gives 11, 12, 21, 22. The inner `input` hides the outer one, which has been moved from.
  Outcome evaluate(Env env, Output input, const Stream& out) const override {
    Value scratch;
    if (peek(env, input.value, scratch)) return computed_output(std::move(scratch), input.path);
    return for_each_value(right_, env, std::move(input), out, [&](const Value& right, Output&& input) {
      return map_values(left_, env, std::move(input), out,
                        [&](Value&& left) { return apply_binop(op_, std::move(left), right); });
    });
  }

  const Value* evaluate_simple(Env env, const Value& input, Value& scratch) const override {
    // Both operands must be alive at once, so each needs a scratch of its own.
    Value computed_left, computed_right;
    const Value* left = left_.peek(env, input, computed_left);
    const Value* right = left ? right_.peek(env, input, computed_right) : nullptr;
    if (!right) return nullptr;
    if (is_comparison(op_)) {
      scratch = Value::from_bool(apply_comparison(op_, *left, *right));
      return &scratch;
    }
    // Comparisons take any two values, but this shortcut for arithmetic takes only two numbers.
    // Other operands are left to `apply_binop`, which `evaluate` calls.
    if (!left->is_number() || !right->is_number()) return nullptr;
    const std::optional<double> result = apply_arithmetic(op_, left->to_double(), right->to_double());
    // Division by zero ends up here: `1 / 0` has no result, so `evaluate` runs in full and
    // `divide_values` decides the outcome.
    if (!result) return nullptr;
    scratch = Value::from_f64(*result);
    return &scratch;
  }

  // Recognizes comparisons such as `. < 3` or `3 < .`, where one side is the input itself and the
  // other is the same for every input. The result may point into `scratch`, so the caller must
  // keep that alive while using it.
  std::optional<InputComparison> peek_input_comparison(Env env, Value& scratch) const override {
    if (!is_comparison(op_)) return std::nullopt;
    const bool input_on_left = left_.marks().is_input && right_.marks().ignores_input;
    if (!input_on_left && !(right_.marks().is_input && left_.marks().ignores_input)) return std::nullopt;
    // The other side ignores its input, so any value will do as a placeholder.
    static const Value no_input;
    const Value* other = (input_on_left ? right_ : left_).peek(env, no_input, scratch);
    if (!other) return std::nullopt;
    // The side is passed along because order matters: `. < 3` and `3 < .` hold for different
    // inputs.
    return InputComparison{op_, other, input_on_left};
  }

  Scan evaluate_scan_after(const CompiledNode& source, Env env, const Value& input, ScanReceiver receive,
                           ScanFailure& failure) const override {
    // Declared outside the `if` so that the compared value outlives the whole scan. It is looked
    // up once, and each output of `source` is then tested against it directly.
    Value scratch;
    if (const std::optional<InputComparison> comparison = peek_input_comparison(env, scratch)) {
      return comparison->with_test([&](const auto& holds) {
        return scan_direct(
            source, env, input, [&](const Value& value) { return receive(Value::from_bool(holds(value))); }, failure);
      });
    }
    return scan_each_output(source, env, input, receive, failure);
  }

  Scan evaluate_scan(Env env, const Value& input, ScanReceiver receive, ScanFailure& failure) const override {
    return scan_comparisons(env, input, [&](bool holds) { return receive(Value::from_bool(holds)); }, failure);
  }

  // A pair that does not hold answers `Scan::More`, which keeps the scan going without calling
  // `on_true`.
  Scan evaluate_scan_true(Env env, const Value& input, FunctionRef<Scan()> on_true,
                          ScanFailure& failure) const override {
    return scan_comparisons(env, input, [&](bool holds) { return holds ? on_true() : Scan::More; }, failure);
  }

  // Equality, by far the most common, is told apart once for the whole scan.
  template <class Receiver>
  Scan scan_comparisons(Env env, const Value& input, const Receiver& receive, ScanFailure& failure) const {
    if (op_ == BinOpKind::Eq) {
      return scan_pairs(
          env, input, [&](const Value& left, const Value& right) { return receive(values_equal(left, right)); },
          failure);
    }
    return scan_pairs(
        env, input, [&](const Value& left, const Value& right) { return receive(apply_comparison(op_, left, right)); },
        failure);
  }

  // A simple operand has the same value for each output of the other, so it is looked up once. Otherwise the right
  // operand varies slowest, as in evaluation.
  template <class Compare>
  Scan scan_pairs(Env env, const Value& input, const Compare& compare, ScanFailure& failure) const {
    Value scratch;
    // The peeked value stays on its own side of `compare`, as `<` is not symmetric: for `3 < .[]`
    // on `[1, 5]` the pairs are (3, 1) and (3, 5), giving false and true.
    if (const Value* left = left_.peek(env, input, scratch)) {
      return scan_direct(right_, env, input, [&](const Value& right) { return compare(*left, right); }, failure);
    }
    // `scratch` can be used again, since the left peek gave no pointer into it.
    if (const Value* right = right_.peek(env, input, scratch)) {
      return scan_direct(left_, env, input, [&](const Value& left) { return compare(left, *right); }, failure);
    }
    // Neither side is simple here, so the left is scanned anew for each right value. The inner
    // scan's result is the answer to the outer one, so whatever ends the inner scan early is
    // passed outwards.
    return right_.scan(
        env, input,
        [&](const Value& right) {
          return left_.scan(env, input, [&](const Value& left) { return compare(left, right); }, failure);
        },
        failure);
  }

  BinOpKind op_;
  NodeRef left_;
  NodeRef right_;
};

/// `type == "number"` and `type != "number"`, which filters ask of value after value. The builtin's result and the
/// comparison come to the same, without a string for each value.
class TypeTest final : public CompiledNode {
 public:
  // The result depends on the input, so the marks are those of a simple leaf and not of a constant
  // one.
  TypeTest(std::string name, bool equal) : CompiledNode(SIMPLE_LEAF), name_(std::move(name)), equal_(equal) {}

 private:
  Outcome evaluate(Env env, Output input, const Stream&) const override {
    Value scratch;
    // The pointer needs no check, because `evaluate_simple` below has an answer for every input.
    return computed_output(*evaluate_simple(env, input.value, scratch), input.path);
  }

  const Value* evaluate_simple(Env, const Value& input, Value& scratch) const override {
    // The outer `==` flips the answer for `!=`: for a number, `type != "number"` compares true
    // with `equal_` = false and gives false.
    scratch = Value::from_bool(same_short_text(language_type_name(input), name_) == equal_);
    return &scratch;
  }

  std::string name_;
  bool equal_;
};

/// `and` and `or`, which differ in the truth of the left side that decides the result.
class AndOr final : public CompiledNode {
 public:
  // `decisive` is false for `and` and true for `or`.
  AndOr(bool decisive, NodeRef left, NodeRef right)
      : CompiledNode(simple_with(left, right)), decisive_(decisive), left_(left), right_(right) {}

 private:
  Outcome evaluate(Env env, Output input, const Stream& out) const override {
    // Unlike in `BinOp`, the left varies slowest, because it decides whether the right is
    // evaluated at all. `(true, false) and (false, true)` gives false and true for the first left
    // value, then a single false for the second.
    return for_each_value(left_, env, std::move(input), out, [&](const Value& left, Output&& input) -> Outcome {
      if (is_truthy(left) == decisive_) return computed_output(Value::from_bool(decisive_), input.path);
      return map_values(right_, env, std::move(input), out,
                        [](const Value& right) -> EvalResult<Value> { return Value::from_bool(is_truthy(right)); });
    });
  }

  const Value* evaluate_simple(Env env, const Value& input, Value& scratch) const override {
    // One scratch serves both sides, since the left value is finished with once its truth is
    // known.
    Value computed;
    const Value* side = left_.peek(env, input, computed);
    // The right is peeked only if the left did not decide. In `null or 5` the left is falsy, so
    // `side` becomes 5 and the result is true; the result is a boolean, not the operand.
    if (side && is_truthy(*side) != decisive_) side = right_.peek(env, input, computed);
    if (!side) return nullptr;
    scratch = Value::from_bool(is_truthy(*side));
    return &scratch;
  }

  bool decisive_;
  NodeRef left_;
  NodeRef right_;
};

/// `left // right`. An error on the left is passed on.
class Alternative final : public CompiledNode {
 public:
  // The right alone settles the mark: either the left gives something truthy, or the right is
  // evaluated.
  Alternative(NodeRef left, NodeRef right) : CompiledNode(yields_with(right)), left_(left), right_(right) {}

 private:
  Outcome evaluate(Env env, Output input, const Stream& out) const override {
    // Truthy outputs that went to `out` do not show in the final outcome, so they are remembered
    // here.
    bool found = false;
    const auto receive = [&](Output&& output) -> EvalResult<void> {
      if (!is_truthy(output.value)) return {};
      found = true;
      return out.put(std::move(output));
    };
    // The input is copied because the right side may still need it. Both sides get it with its
    // path, so their outputs can be tracked.
    Outcome last = eval_node(left_, env, Output(input), receive);
    // The last output may come back as the return value instead of through `receive`, so its truth
    // is tested here as well.
    if (!last || (*last && is_truthy((*last)->value))) return last;
    // `(null, 1, false) // 9` gets here after 1 was put out, and the trailing false is dropped.
    // With `(null, false) // 9` nothing was found, so the right side gives 9.
    if (found) return NO_OUTPUT;
    return eval_node(right_, env, std::move(input), out);
  }

  NodeRef left_;
  NodeRef right_;
};

}  // namespace

NodePtr make_neg(NodeRef operand) { return std::make_unique<Neg>(operand); }
NodePtr make_binop(BinOpKind op, NodeRef left, NodeRef right) { return std::make_unique<BinOp>(op, left, right); }
NodePtr make_type_test(std::string name, bool equal) { return std::make_unique<TypeTest>(std::move(name), equal); }
// `null and x` is false without evaluating `x`, since a falsy left side decides.
NodePtr make_and(NodeRef left, NodeRef right) { return std::make_unique<AndOr>(false, left, right); }
NodePtr make_or(NodeRef left, NodeRef right) { return std::make_unique<AndOr>(true, left, right); }
NodePtr make_alternative(NodeRef left, NodeRef right) { return std::make_unique<Alternative>(left, right); }

}  // namespace zop
