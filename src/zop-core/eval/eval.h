// The compiled form of a filter, and the ways to evaluate it.
#pragma once

#include <algorithm>

#include "zop-core/eval/env.h"
#include "zop-core/eval/stream.h"
#include "zop-core/eval/value_list.h"

namespace zop {

/// What the compiler has found out about a node. The defaults promise nothing, and are always safe.
struct NodeMarks {
  /// It never ends without an output or a failure, so its input need not be kept for that case.
  bool always_yields = false;
  /// Above 0, it does no more than look a value up, as `.`, `1` and `$x.a[0]` do, and nests that deep.
  uint8_t lookup_depth = 0;
};

/// One construct of a filter, with its names resolved. Nodes are immutable, and belong to their `CompiledProgram`.
class CompiledNode {
 public:
  explicit CompiledNode(NodeMarks marks) : marks_(marks) {}
  CompiledNode(const CompiledNode&) = delete;
  virtual ~CompiledNode() = default;

  NodeMarks marks() const { return marks_; }
  bool always_yields() const { return marks_.always_yields; }

  /// The node's one output where it lies, if it is a lookup that succeeds; else null, and it must be evaluated.
  const Value* borrow(Env env, const Value& input) const { return marks_.lookup_depth ? look_up(env, input) : nullptr; }

  /// Puts the outputs of `node` into `out`, except that it may return the last.
  friend Outcome eval_node(const CompiledNode& node, Env env, Output&& input, const Stream& out) {
    return with_depth_guard([&] { return node.evaluate(env, std::move(input), out); });
  }

 private:
  /// A node lets go of `input` as soon as it can, and in any case before it runs a loop that has no use for it.
  virtual Outcome evaluate(Env env, Output input, const Stream& out) const = 0;
  virtual const Value* look_up(Env, const Value&) const { return nullptr; }

  NodeMarks marks_;
};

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

/// The first output's value, if there is one. The rest are not computed.
EvalResult<std::optional<Value>> eval_first(const CompiledNode& node, Env env, Value input, uint64_t unused_label);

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
  if (const Value* value = node.borrow(env, input.value)) return step(Value(*value), std::move(input));
  const auto receive = [&](Output&& output) { return out.put_last(step(std::move(output.value), Output(input))); };
  Outcome last = eval_node(node, env, plain_output(input.value), receive);
  if (!last || !*last) return last;
  return step(std::move((*last)->value), std::move(input));
}

/// Ends the outputs quietly if they were ended by a break to `label`.
inline Outcome stop_at_label(Outcome outcome, uint64_t label) {
  if (!outcome && outcome.error().is_break() && outcome.error().label() == label) return NO_OUTPUT;
  return outcome;
}

/// The first `count` outputs of `node`, of which there must be at least one asked for. The rest are not computed.
Outcome eval_limited(const CompiledNode& node, Env env, Output&& input, const Stream& out, uint64_t count,
                     uint64_t unused_label);

}  // namespace zop
