#include "zop-core/eval/eval.h"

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

Scan CompiledNode::scan_evaluated(Env env, const Value& input, ScanReceiver receive, ScanFailure& failure) const {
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
    failure = std::move(outcome).error();
    return Scan::Failed;
  }
  return *outcome ? receive((*outcome)->value) : Scan::More;
}

Outcome eval_limited(EvalContext& context, const CompiledNode& node, Env env, Output&& input, const Stream& out,
                     uint64_t count) {
  if (input.path.is_plain() && node.scan_depth() > 0) {
    // A simple node has one output, as an update's right side mostly is.
    if (Value scratch; const Value* value = node.peek(env, input.value, scratch)) {
      Value output = *value;
      input = Output();
      return plain_output(std::move(output));
    }
    // Each output that the scan finds goes on at once, as evaluation would pass it on; the one that uses the count up
    // is the last, and goes the direct road.
    uint64_t passed = 0;
    std::optional<Value> last;
    ScanFailure failure;
    const Scan scan = node.scan(
        env, input.value,
        [&](const Value& output) {
          if (passed + 1 == count) {
            last = output;
            return Scan::Enough;
          }
          ++passed;
          EvalResult<void> put = out.put(plain_output(output));
          if (put) return Scan::More;
          failure = std::move(put).error();
          return Scan::Failed;
        },
        failure);
    input = Output();
    if (scan == Scan::Failed) return std::unexpected(std::move(*failure));
    if (!last) return NO_OUTPUT;
    return plain_output(std::move(*last));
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
