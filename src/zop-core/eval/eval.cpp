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
  if (!marks_.always_simple) return Scan::Unusual;
  bool streamed = false;
  const auto more = [&](Output&&) -> EvalResult<void> {
    streamed = true;
    return {};
  };
  Outcome outcome = eval_node(*this, env, plain_output(input), more);
  // A simple node gives one output directly; anything else is left to evaluation, which stays the judge.
  if (streamed || (outcome && !*outcome) || (!outcome && !outcome.error().is_error())) return Scan::Unusual;
  if (!outcome) {
    failure = std::move(outcome).error();
    return Scan::Failed;
  }
  return receive((*outcome)->value);
}

Outcome eval_limited(EvalContext& context, const CompiledNode& node, Env env, Output&& input, const Stream& out,
                     uint64_t count) {
  // A scan has no effects, so each output that it finds can go on at once, as evaluation would pass it on; the one
  // that uses the count up is the last, and goes the direct road.
  uint64_t passed = 0;
  if (input.path.is_plain() && node.scan_depth() > 0) {
    // A simple node has one output, as an update's right side mostly is.
    if (Value scratch; const Value* value = node.peek(env, input.value, scratch)) {
      Value output = *value;
      input = Output();
      return plain_output(std::move(output));
    }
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
    if (scan == Scan::Failed) return std::unexpected(std::move(*failure));
    if (scan != Scan::Unusual) {
      input = Output();
      if (!last) return NO_OUTPUT;
      return plain_output(std::move(*last));
    }
  }
  // Evaluation starts again where the scan did, and the outputs that the scan passed on are not passed on again.
  // The output that uses the count up is known to be the last, so it is held back and goes the direct road.
  std::optional<Output> last;
  uint64_t skipped = 0;
  const auto receive = [&](Output&& output) -> EvalResult<void> {
    if (--count > 0) {
      if (skipped < passed) {
        ++skipped;
        return {};
      }
      return out.put(std::move(output));
    }
    last = std::move(output);
    return std::unexpected(EvalError::break_to(context.new_label()));
  };
  Outcome outcome = eval_node(node, env, std::move(input), receive);
  if (last) return last;
  // A generator whose outputs the scan passed on, all of them, may still give the last of them directly.
  if (outcome && *outcome && skipped < passed) return NO_OUTPUT;
  return outcome;
}

}  // namespace zop
