// The compiled form of a filter, and the ways to evaluate it.
#pragma once

#include <algorithm>
#include <array>

#include "zop-core/eval/context.h"
#include "zop-core/eval/env.h"
#include "zop-core/eval/operators.h"
#include "zop-core/eval/stream.h"
#include "zop-core/eval/value_list.h"

namespace zop {

/// How a scan of the outputs of a node went, and what its receiver asks for next.
enum class Scan : uint8_t {
  More,    ///< every output was seen; from a receiver, the next one is wanted
  Enough,  ///< the receiver has seen what it needed
  Failed,  ///< the outputs end in the failure that is left in the scan's `ScanFailure`, as evaluation's would
  /// The scan stopped, before anything that it saw had mattered, where it would have evaluated a parameter that
  /// cannot be scanned on a value that evaluation could change in place: the caller evaluates the node instead.
  Evaluate,
};

using ScanReceiver = FunctionRef<Scan(const Value&)>;

/// What a scan leaves its caller besides the outputs.
struct ScanFailure {
  /// The error, break or halt that a scan giving `Scan::Failed` ends in. A receiver may fail too, with what the rest
  /// of the filter raised.
  std::optional<EvalError> error;
  /// Whether the scan may still give `Scan::Evaluate`. A caller that would evaluate the node on an input that it owns
  /// sets it; it is cleared once something that the scan saw matters: an output passed on, or a parameter that cannot
  /// be scanned evaluated, whose effects evaluating the node again would repeat.
  bool may_evaluate = false;
};

/// Whether evaluation could change `value` in place if it were handed the only reference to it.
inline bool may_change_in_place(const Value& value) {
  if (value.is_array()) return value.array().is_unique();
  if (value.is_object()) return value.object().is_unique();
  // A typed array tells no one whether it is shared.
  return value.is_ndarray();
}

/// `. == $x`, `3 < .` and the like: the input compared with a value that is the same for every input.
struct InputComparison {
  BinOpKind op;
  const Value* other;
  bool input_on_left;

  bool holds(const Value& input) const {
    return input_on_left ? apply_comparison(op, input, *other) : apply_comparison(op, *other, input);
  }

  /// Gives `use` the test as a function of the input, with equality and inequality, by far the most common, told
  /// apart once rather than for each input.
  template <class Use>
  Scan with_test(const Use& use) const {
    const Value& fixed = *other;
    if (op != BinOpKind::Eq && op != BinOpKind::Ne) return use([this](const Value& input) { return holds(input); });
    const bool equal = op == BinOpKind::Eq;
    if (input_on_left) return use([&](const Value& input) { return values_equal(input, fixed) == equal; });
    return use([&](const Value& input) { return values_equal(fixed, input) == equal; });
  }
};

/// The bit of `NodeMarks::parameters` that stands for every parameter whose frame lies this far out or further.
inline constexpr int FAR_PARAMETER = 63;

/// What the compiler has found out about a node. The defaults promise nothing, and are always safe.
struct NodeMarks {
  /// It never ends without an output or a failure, so its input need not be kept for that case.
  bool always_yields = false;
  /// Above 0, the node is simple and nests that deep. It has one output and no effects, and only looks values up,
  /// compares them or computes with numbers: `.`, `$x.a[0]`, `.n * 2 < 7 and .ok`.
  uint8_t simple_depth = 0;
  /// Above 0, the node is not simple, but its outputs can all be looked at in turn as `peek` looks at one, and it
  /// nests that deep: `$xs[]`, `.[] | select(.n > 1)`, `.a == $xs[]`.
  uint8_t scan_depth = 0;
  /// The node gives its input itself.
  bool is_input = false;
  /// The node is simple, and its output is the same whatever its input: `1`, `$x.a`.
  bool ignores_input = false;
  /// Of a simple or scanned node, the parameters that it calls, one bit for each frame index; the top bit stands for
  /// any that lies further out.
  uint64_t parameters = 0;
};

/// One construct of a filter, with its names resolved. Nodes are immutable, and belong to their `CompiledProgram`.
class CompiledNode {
 public:
  explicit CompiledNode(NodeMarks marks) : marks_(marks) {}
  CompiledNode(const CompiledNode&) = delete;
  virtual ~CompiledNode() = default;

  NodeMarks marks() const { return marks_; }
  bool always_yields() const { return marks_.always_yields; }

  /// The output of a simple node, without a copy: it lies in the input, a variable or the node, or it is a number or a
  /// boolean in `scratch`. Null if the node is not simple or meets anything unusual; it must then be evaluated.
  const Value* peek(Env env, const Value& input, Value& scratch) const {
    return marks_.simple_depth > 0 ? evaluate_simple(env, input, scratch) : nullptr;
  }

  /// Whether the outputs are worth scanning rather than evaluating, and how deep the scan then goes.
  uint8_t scan_depth() const { return std::max(marks_.simple_depth, marks_.scan_depth); }

  /// Whether `scan` on `input` finds the outputs where they lie, rather than evaluate much of the node: a simple
  /// node that `peek` gives up on would be evaluated whole.
  bool scans_in_place(Env env, const Value& input) const {
    Value scratch;
    return marks_.scan_depth > 0 || peek(env, input, scratch) != nullptr;
  }

  /// Hands the outputs of a node to `receive` in turn, each without a copy and only until the call, until it has had
  /// enough. The outputs come in the order of evaluation, so a part that `peek` gives up on, such as `.a` of a
  /// string, `. + 1` of null or a parameter that stands for `.[]` or `input`, is evaluated where the scan meets it,
  /// on that value: its effects come where evaluation has them, and its error ends the scan as it would end
  /// evaluation. A parameter that cannot be scanned matters only where it is reached; there the scan may give
  /// `Scan::Evaluate`, as `failure.may_evaluate` allows.
  Scan scan(Env env, const Value& input, ScanReceiver receive, ScanFailure& failure) const {
    if (marks_.scan_depth > 0) return evaluate_scan(env, input, receive, failure);
    Value scratch;
    const Value* value = peek(env, input, scratch);
    return value ? receive(*value) : scan_evaluated(env, input, receive, failure);
  }

  /// Calls `on_true` for each output of a scan that is neither false nor null, as a condition is used.
  Scan scan_true(Env env, const Value& input, FunctionRef<Scan()> on_true, ScanFailure& failure) const {
    return marks_.scan_depth > 0
               ? evaluate_scan_true(env, input, on_true, failure)
               : scan(env, input, [&](const Value& value) { return true_only(value, on_true); }, failure);
  }

  /// `scan_true` where `peek` has just given up on `input`, which is not tried again.
  Scan scan_true_unpeeked(Env env, const Value& input, FunctionRef<Scan()> on_true, ScanFailure& failure) const {
    if (marks_.scan_depth > 0) return evaluate_scan_true(env, input, on_true, failure);
    return scan_evaluated(env, input, [&](const Value& value) { return true_only(value, on_true); }, failure);
  }

  /// What `source | this` gives, scanned. Nodes that can look up once what every output of `source` meets do so.
  Scan scan_after(const CompiledNode& source, Env env, const Value& input, ScanReceiver receive,
                  ScanFailure& failure) const {
    return evaluate_scan_after(source, env, input, receive, failure);
  }

  /// What this node is when it compares its input with a value that does not depend on it, with that value as
  /// `peek` finds it.
  virtual std::optional<InputComparison> peek_input_comparison(Env, Value&) const { return std::nullopt; }

  /// For `x[]`, where `x` is simple: the array that `peek` finds for `x`, whose items are the outputs. Null for any
  /// other node, and for any other value of `x`.
  virtual const Array* peek_items(Env, const Value&) const { return nullptr; }

  /// What a parameter stands for when this node is its argument.
  virtual Closure as_closure(Env env) const { return {this, env}; }

  /// For `.[key]`, a member of the input itself: the key, as `peek` finds it. Null for any other node, and whenever
  /// the key is not simple.
  virtual const Value* peek_member_key(Env, const Value&, Value&) const { return nullptr; }

  /// Puts the outputs of `node` into `out`, except that it may return the last.
  friend Outcome eval_node(const CompiledNode& node, Env env, Output&& input, const Stream& out) {
    return with_depth_guard([&] { return node.evaluate(env, std::move(input), out); });
  }

 protected:
  static Scan true_only(const Value& value, FunctionRef<Scan()> on_true) {
    const bool holds = value.is_bool() ? value.boolean() : !value.is_null();
    return holds ? on_true() : Scan::More;
  }

  /// `scan_after` the long way: this node scanned on each output of `source`.
  Scan scan_each_output(const CompiledNode& source, Env env, const Value& input, ScanReceiver receive,
                        ScanFailure& failure) const {
    return source.scan(env, input, [&](const Value& between) { return scan(env, between, receive, failure); }, failure);
  }

 private:
  /// A node lets go of `input` as soon as it can, and in any case before it runs a loop that has no use for it.
  virtual Outcome evaluate(Env env, Output input, const Stream& out) const = 0;
  /// The input may be the scratch value, so that is written last.
  virtual const Value* evaluate_simple(Env, const Value&, Value&) const { return nullptr; }
  virtual Scan evaluate_scan(Env env, const Value& input, ScanReceiver receive, ScanFailure& failure) const {
    return scan_evaluated(env, input, receive, failure);
  }
  virtual Scan evaluate_scan_true(Env env, const Value& input, FunctionRef<Scan()> on_true,
                                  ScanFailure& failure) const {
    return evaluate_scan(env, input, [&](const Value& value) { return true_only(value, on_true); }, failure);
  }
  virtual Scan evaluate_scan_after(const CompiledNode& source, Env env, const Value& input, ScanReceiver receive,
                                   ScanFailure& failure) const {
    return scan_each_output(source, env, input, receive, failure);
  }

  /// Whether each parameter that a node calls stands for an argument that can be scanned, as those that these call in
  /// turn do: such arguments have no effects, and only look values up.
  [[gnu::noinline]] bool parameters_scan(Env env) const;

  /// `scan` of a node that `peek` gave up on: its outputs as evaluation gives them.
  [[gnu::cold, gnu::noinline]] Scan scan_evaluated(Env env, const Value& input, ScanReceiver receive,
                                                   ScanFailure& failure) const;

  NodeMarks marks_;
};

/// Hands the items to `receive`. A function of its own, so that the loop keeps to registers whatever its caller holds.
template <class Receiver>
[[gnu::noinline]] Scan scan_items(const Array& items, const Receiver& receive) {
  for (const Value& item : items) {
    if (const Scan scan = receive(item); scan != Scan::More) return scan;
  }
  return Scan::More;
}

/// `node.scan`, with `receive` called directly where the outputs are the items of an array, as they are in the
/// lookups that scans mostly serve (`$ids[]`).
template <class Receiver>
Scan scan_direct(const CompiledNode& node, Env env, const Value& input, const Receiver& receive, ScanFailure& failure) {
  if (const Array* items = node.peek_items(env, input)) return scan_items(*items, receive);
  return node.scan(env, input, receive, failure);
}

/// Hands every output to `receive`, the last one too.
template <class Receiver>
EvalResult<void> eval_into(const CompiledNode& node, Env env, Output&& input, const Receiver& receive) {
  std::optional<Output> last = TRY(eval_node(node, env, std::move(input), receive));
  if (!last) return {};
  return receive(std::move(*last));
}

/// The values of all outputs, with no paths tracked.
EvalResult<ValueList> eval_to_values(const CompiledNode& node, Env env, const Value& input);
/// The same, appended to `values`.
EvalResult<void> eval_and_append(const CompiledNode& node, Env env, Value input, Array& values);

/// The values of the first `COUNT` of `nodes`. All are evaluated, even after one has failed; the first failure counts.
template <size_t COUNT>
EvalResult<std::array<ValueList, COUNT>> eval_operands(std::span<const CompiledNode* const> nodes, Env env,
                                                       const Value& input) {
  EvalResult<std::array<ValueList, COUNT>> operands;
  for (size_t i = 0; i < COUNT; ++i) {
    EvalResult<ValueList> values = eval_to_values(*nodes[i], env, input);
    if (!operands) continue;
    if (values) {
      (*operands)[i] = std::move(*values);
    } else {
      operands = std::unexpected(std::move(values).error());
    }
  }
  return operands;
}

/// The path of each output, as an array of keys.
EvalResult<Array> eval_paths(const CompiledNode& node, Env env, Value input);

/// The outputs of `step(output)` for each output of `node`.
template <class Step>
Outcome for_each_output(const CompiledNode& node, Env env, Output&& input, const Stream& out, const Step& step) {
  const auto receive = [&](Output&& output) { return out.put_last(step(std::move(output))); };
  Outcome last = eval_node(node, env, std::move(input), receive);
  if (!last || !*last) return last;
  return step(std::move(**last));
}

/// The outputs of `step(value, input)` for each value of the operand `node`. The last step gets the input itself.
template <class Step>
Outcome for_each_value(const CompiledNode& node, Env env, Output&& input, const Stream& out, const Step& step) {
  Value scratch;
  if (const Value* value = node.peek(env, input.value, scratch)) return step(Value(*value), std::move(input));
  const auto receive = [&](Output&& output) { return out.put_last(step(std::move(output.value), Output(input))); };
  Outcome last = eval_node(node, env, plain_output(input.value), receive);
  if (!last || !*last) return last;
  return step(std::move((*last)->value), std::move(input));
}

/// The first `count` outputs of `node`, one at least. The rest are not computed.
Outcome eval_limited(EvalContext& context, const CompiledNode& node, Env env, Output&& input, const Stream& out,
                     uint64_t count);

}  // namespace zop
