#include "zop-core/eval/eval.h"

#include <bit>

namespace zop {
namespace {

template <class List>
EvalResult<void> append_values(const CompiledNode& node, Env env, Value input, List& values) {
  return eval_into(node, env, plain_output(std::move(input)), [&](Output&& output) -> EvalResult<void> {
    values.push_back(std::move(output.value));
    return {};
  });
}

}  // namespace

EvalResult<ValueList> eval_to_values(const CompiledNode& node, Env env, const Value& input) {
  Value scratch;
  if (const Value* value = node.peek(env, input, scratch)) return ValueList(*value);
  ValueList values;
  TRY(append_values(node, env, input, values));
  return values;
}

EvalResult<void> eval_and_append(const CompiledNode& node, Env env, Value input, Array& values) {
  return append_values(node, env, std::move(input), values);
}

EvalResult<Array> eval_paths(const CompiledNode& node, Env env, Value input) {
  Array paths;
  TRY(eval_into(node, env, Output{std::move(input), TrackedPath::root()}, [&](Output&& output) -> EvalResult<void> {
    paths.push_back(TRY(output_to_path_value(output)));
    return {};
  }));
  return paths;
}

bool CompiledNode::parameters_scan(Env env) const {
  // Arguments that call parameters in turn are followed only so far; past that, the node is evaluated.
  constexpr size_t MOST_FOLLOWED = 16;
  std::array<Closure, MOST_FOLLOWED> pending;
  pending[0] = {this, env};
  size_t count = 1;
  size_t followed = 0;
  while (count > 0) {
    const Closure calling = pending[--count];
    for (uint64_t bits = calling.node->marks_.parameters; bits != 0; bits &= bits - 1) {
      const int index = std::countr_zero(bits);
      if (index == FAR_PARAMETER || ++followed == MOST_FOLLOWED) return false;
      const Closure argument = env_frame(calling.env, index)->closure;
      if (argument.node->scan_depth() == 0) return false;
      if (argument.node->marks_.parameters != 0) pending[count++] = argument;
    }
  }
  return true;
}

Scan CompiledNode::scan_evaluated(Env env, const Value& input, ScanReceiver receive, ScanFailure& failure) const {
  if (failure.may_evaluate && marks_.parameters != 0 && !parameters_scan(env)) {
    // Evaluated here, on a borrowed value, a parameter that cannot be scanned would copy what evaluation could change
    // in place. Once it has been evaluated, though, its effects have been had, and nothing may be evaluated again.
    if (may_change_in_place(input)) return Scan::Evaluate;
    failure.may_evaluate = false;
  }
  // The receiver stops the evaluation with a break that no label catches: labels are numbered from 1.
  constexpr uint64_t UNCAUGHT_LABEL = 0;
  std::optional<Scan> stopped;
  const auto more = [&](Output&& output) -> EvalResult<void> {
    const Scan scan = receive(output.value);
    if (scan == Scan::More) return {};
    stopped = scan;
    return std::unexpected(EvalError::break_to(UNCAUGHT_LABEL));
  };
  Outcome outcome = eval_node(*this, env, plain_output(input), more);
  if (stopped) return *stopped;
  if (!outcome) {
    failure.error = std::move(outcome).error();
    return Scan::Failed;
  }
  return *outcome ? receive((*outcome)->value) : Scan::More;
}

Outcome eval_limited(EvalContext& context, const CompiledNode& node, Env env, Output&& input, const Stream& out,
                     uint64_t count) {
  // A simple node has one output, as an update's right side mostly is. One that `peek` gives up on is evaluated
  // below, where it owns its input: an update's right side that a parameter stands for may change it in place.
  if (Value scratch; input.path.is_plain()) {
    if (const Value* value = node.peek(env, input.value, scratch)) {
      Value output = *value;
      input = Output();
      return plain_output(std::move(output));
    }
  }
  if (input.path.is_plain() && node.marks().scan_depth > 0) {
    // Each output that the scan finds goes on at once, as evaluation would pass it on; the one that uses the count up
    // is the last, and goes the direct road.
    uint64_t passed = 0;
    std::optional<Value> last;
    ScanFailure failure{.may_evaluate = may_change_in_place(input.value)};
    const Scan scan = node.scan(
        env, input.value,
        [&](const Value& output) {
          if (passed + 1 == count) {
            last = output;
            return Scan::Enough;
          }
          ++passed;
          failure.may_evaluate = false;
          EvalResult<void> put = out.put(plain_output(output));
          if (put) return Scan::More;
          failure.error = std::move(put).error();
          return Scan::Failed;
        },
        failure);
    if (scan != Scan::Evaluate) {
      input = Output();
      if (scan == Scan::Failed) return std::unexpected(std::move(*failure.error));
      if (!last) return NO_OUTPUT;
      return plain_output(std::move(*last));
    }
  }
  // The output that uses the count up is known to be the last, so it is held back and goes the direct road.
  std::optional<Output> last;
  const auto receive = [&](Output&& output) -> EvalResult<void> {
    if (--count > 0) return out.put(std::move(output));
    last = std::move(output);
    return std::unexpected(EvalError::break_to(context.new_label()));
  };
  Outcome outcome = eval_node(node, env, std::move(input), receive);
  if (last) return last;
  return outcome;
}

}  // namespace zop
