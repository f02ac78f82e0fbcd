// The nodes that decide what runs next. They pass outputs on as they are, paths included.
#include "zop-core/eval/marks.h"
#include "zop-core/eval/nodes.h"
#include "zop-core/val/scalar.h"

namespace zop {
namespace {

// Runs `right` on each output of `left`, whose path goes along with it.
class Pipe final : public CompiledNode {
 public:
  Pipe(NodeRef left, NodeRef right) : CompiledNode(simple_or_scanned_with(left, right)), left_(left), right_(right) {}

 private:
  Outcome evaluate(Env env, Output input, const Stream& out) const override {
    return for_each_output(left_, env, std::move(input), out,
                           [&](Output&& output) { return eval_node(right_, env, std::move(output), out); });
  }

  const Value* evaluate_simple(Env env, const Value& input, Value& scratch) const override {
    // `between` may lie in `scratch`, which the right side is handed as well, so a node has to be
    // done with its input before it writes there. Null from either side means that there is no
    // direct answer.
    const Value* between = left_.peek(env, input, scratch);
    return between ? right_.peek(env, *between, scratch) : nullptr;
  }

  Scan evaluate_scan(Env env, const Value& input, ScanReceiver receive, ScanFailure& failure) const override {
    // The right side is given the left one as its source, so that a node like Select can choose
    // how the two run together.
    return right_.scan_after(left_, env, input, receive, failure);
  }

  NodeRef left_;
  NodeRef right_;
};

/// A whole chain of commas.
class Comma final : public CompiledNode {
 public:
  // One branch that always yields is enough: `1, empty` has an output whatever the second branch
  // does.
  explicit Comma(NodeList branches)
      : CompiledNode({.always_yields = std::ranges::any_of(branches, &CompiledNode::always_yields),
                      .scan_depth = scan_depth_with(branches),
                      .parameters = parameters_in(branches)}),
        branches_(std::move(branches)) {}

 private:
  Outcome evaluate(Env env, Output input, const Stream& out) const override {
    return concatenate(branches_.size(), out,
                       [&](size_t i, bool last) { return eval_node(*branches_[i], env, take_if(last, input), out); });
  }

  Scan evaluate_scan(Env env, const Value& input, ScanReceiver receive, ScanFailure& failure) const override {
    for (const CompiledNode* branch : branches_) {
      // Any answer but More ends the whole chain, so the later branches are not run.
      if (const Scan scan = branch->scan(env, input, receive, failure); scan != Scan::More) return scan;
    }
    return Scan::More;
  }

  NodeList branches_;
};

// Each output of the condition chooses a branch anew, and that branch sees the input of the `if`,
// not the condition: `if (true, false) then 1 else 2 end` gives 1 and then 2.
class If final : public CompiledNode {
 public:
  If(NodeRef condition, NodeRef then, NodeRef otherwise)
      : CompiledNode(yields_with(condition, then, otherwise)),
        condition_(condition),
        then_(then),
        otherwise_(otherwise) {}

 private:
  Outcome evaluate(Env env, Output input, const Stream& out) const override {
    return for_each_value(condition_, env, std::move(input), out, [&](const Value& condition, Output&& input) {
      return eval_node(is_truthy(condition) ? then_ : otherwise_, env, std::move(input), out);
    });
  }

  NodeRef condition_;
  NodeRef then_;
  NodeRef otherwise_;
};

/// `if f then . else empty end`, which is what `select(f)` comes to, without a node to run for either branch.
class Select final : public CompiledNode {
 public:
  // Not marked as always yielding, since a condition that does not hold leaves no output.
  explicit Select(NodeRef condition)
      : CompiledNode(
            {.scan_depth = scan_depth_with(std::array{&condition}), .parameters = condition.marks().parameters}),
        condition_(condition) {}

 private:
  // The input comes out once for each true output of the condition, so `select(true, true)` gives
  // it twice.
  Outcome evaluate(Env env, Output input, const Stream& out) const override {
    return for_each_value(condition_, env, std::move(input), out,
                          [](const Value& condition, Output&& input) -> Outcome {
                            if (!is_truthy(condition)) return NO_OUTPUT;
                            return std::move(input);
                          });
  }

  // A simple condition, the most common, is looked at directly, without a receiver of its own.
  Scan evaluate_scan(Env env, const Value& input, ScanReceiver receive, ScanFailure& failure) const override {
    Value scratch;
    if (const Value* condition = condition_.peek(env, input, scratch)) {
      return is_truthy(*condition) ? receive(input) : Scan::More;
    }
    // No direct answer was to be had, so the condition is scanned, and `receive` gets the input
    // for each true output.
    return condition_.scan_true_unpeeked(env, input, [&] { return receive(input); }, failure);
  }

  Scan evaluate_scan_after(const CompiledNode& source, Env env, const Value& input, ScanReceiver receive,
                           ScanFailure& failure) const override {
    Value scratch;
    // The comparison is worked out from `env` alone, before the source runs, so one test serves
    // all its values. With `.[] | select(. > 3)` on `[1, 5]`, 1 answers More without reaching
    // `receive`, and 5 is handed on. `scratch` is declared outside because the comparison may
    // refer to it during the scan.
    if (const std::optional<InputComparison> comparison = condition_.peek_input_comparison(env, scratch)) {
      return comparison->with_test([&](const auto& holds) {
        return scan_direct(
            source, env, input, [&](const Value& value) { return holds(value) ? receive(value) : Scan::More; },
            failure);
      });
    }
    return scan_each_output(source, env, input, receive, failure);
  }

  NodeRef condition_;
};

// Without a handler nothing is promised about outputs, since an error may leave none at all.
class Try final : public CompiledNode {
 public:
  Try(NodeRef body, const CompiledNode* handler)
      : CompiledNode(handler ? yields_with(body, *handler) : NodeMarks{}), body_(body), handler_(handler) {}

 private:
  Outcome evaluate(Env env, Output input, const Stream& out) const override {
    // The body has to write to `watched`, the stream that `catch_errors` gives it to follow, while
    // the handler writes straight to `out`. Outputs passed on before the error stay: `try (1,
    // error, 2)` gives 1 and then ends quietly.
    return catch_errors(
        out, [&](const Stream& watched) { return eval_node(body_, env, std::move(input), watched); },
        [&](const Value& error) -> Outcome {
          if (!handler_) return NO_OUTPUT;
          return eval_node(*handler_, env, plain_output(error), out);
        });
  }

  NodeRef body_;
  const CompiledNode* handler_;
};

/// Each evaluation has an id of its own, so a break ends just the one that it can see.
class Label final : public CompiledNode {
 public:
  Label(EvalContext& context, NodeRef body) : CompiledNode({}), context_(context), body_(body) {}

 private:
  Outcome evaluate(Env env, Output input, const Stream& out) const override {
    // The frame lives on the stack of this call, which is long enough because the body has
    // finished when `eval_node` returns.
    const EnvFrame label{env, Value::from_u64(context_.new_label())};
    Outcome outcome = eval_node(body_, &label, std::move(input), out);
    // Only a break with this label's own id ends here as an empty output. If an outer label has id
    // 1 and an inner one id 2, a break to 1 passes through the inner label as an error and stops
    // at the outer one.
    if (!outcome && outcome.error().is_break() && outcome.error().label() == label.value.u64()) return NO_OUTPUT;
    return outcome;
  }

  EvalContext& context_;
  NodeRef body_;
};

class BreakRef final : public CompiledNode {
 public:
  // Marked as always yielding although it gives no value: it ends in an error, so it never
  // finishes normally without an output.
  explicit BreakRef(size_t index) : CompiledNode({.always_yields = true}), index_(index) {}

 private:
  Outcome evaluate(Env env, Output, const Stream&) const override {
    return std::unexpected(EvalError::break_to(env_frame(env, index_)->value.u64()));
  }

  size_t index_;
};

// Passes on even the last output of its node through the stream, so the caller is never handed one
// as the result. Errors still come back to it.
class Streamed final : public CompiledNode {
 public:
  explicit Streamed(NodeRef node) : CompiledNode({}), node_(node) {}

 private:
  Outcome evaluate(Env env, Output input, const Stream& out) const override {
    TRY(out.put_last(eval_node(node_, env, std::move(input), out)));
    return NO_OUTPUT;
  }

  NodeRef node_;
};

}  // namespace

// Nodes hold references to their children and do not own them, so whoever calls these functions
// must keep the children alive as long as the new node.
NodePtr make_pipe(NodeRef left, NodeRef right) { return std::make_unique<Pipe>(left, right); }
NodePtr make_comma(NodeList branches) { return std::make_unique<Comma>(std::move(branches)); }
NodePtr make_select(NodeRef condition) { return std::make_unique<Select>(condition); }
NodePtr make_if(NodeRef condition, NodeRef then, NodeRef otherwise) {
  return std::make_unique<If>(condition, then, otherwise);
}
// `handler` is null for a `try` without `catch`.
NodePtr make_try(NodeRef body, const CompiledNode* handler) { return std::make_unique<Try>(body, handler); }
NodePtr make_label(EvalContext& context, NodeRef body) { return std::make_unique<Label>(context, body); }
NodePtr make_break_ref(size_t index) { return std::make_unique<BreakRef>(index); }
NodePtr make_streamed(NodeRef node) { return std::make_unique<Streamed>(node); }

}  // namespace zop
