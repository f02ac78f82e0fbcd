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
  // A scan has no effects, so it may run ahead of the rest of the filter, as long as what it gathers stays small.
  constexpr uint64_t MAX_GATHERED = 16;
  if (input.path.is_plain() && node.scan_depth() > 0 && count <= MAX_GATHERED) {
    ValueList gathered;
    ScanFailure failure;
    const Scan scan = node.scan(
        env, input.value,
        [&](const Value& output) {
          gathered.push_back(output);
          return gathered.size() == count ? Scan::Enough : Scan::More;
        },
        failure);
    if (scan != Scan::Unusual) {
      input = Output();
      if (scan == Scan::Failed) {
        for (size_t i = 0; i < gathered.size(); ++i) TRY(out.put(plain_output(std::move(gathered[i]))));
        return std::unexpected(std::move(*failure));
      }
      return concatenate(gathered.size(), out, [&](size_t i, bool) { return plain_output(std::move(gathered[i])); });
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
