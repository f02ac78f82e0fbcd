// The builtins that look through a generator's outputs for one that settles their answer, and stop it there: a
// generator's outputs can cost effects (`input`, `debug`), so none is computed past that one. When the generator and
// the test can be scanned, as `$ids[]` and `.[] | select(.n > 1)` can, the outputs are looked at where they lie;
// otherwise each is evaluated, and the generator is stopped with a break that no label catches, as `limit` stops it.
#include "zop-core/builtins/table.h"
#include "zop-core/val/order.h"
#include "zop-core/val/scalar.h"

namespace zop {
namespace {

/// Hands the outputs of `generator` to `settles` until it gives true. Whether it did.
template <class Settles>
EvalResult<bool> settled_by_some(EvalContext& context, const CompiledNode& generator, Env env, Output&& input,
                                 const Settles& settles) {
  bool settled = false;
  const auto receive = [&](Output&& output) -> EvalResult<void> {
    if (!TRY(settles(std::move(output)))) return {};
    settled = true;
    return std::unexpected(EvalError::break_to(context.new_label()));
  };
  const EvalResult<void> result = eval_into(generator, env, std::move(input), receive);
  if (!settled && !result) return std::unexpected(result.error());
  return settled;
}

/// Whether some value of `condition` on `input` is true, or false when `wanted` is.
EvalResult<bool> some_value_is(EvalContext& context, const CompiledNode& condition, Env env, Value&& input,
                               bool wanted) {
  Value scratch;
  if (const Value* value = condition.peek(env, input, scratch)) return is_truthy(*value) == wanted;
  return settled_by_some(context, condition, env, plain_output(std::move(input)),
                         [&](Output&& output) -> EvalResult<bool> { return is_truthy(output.value) == wanted; });
}

Scan enough_if(bool settled) { return settled ? Scan::Enough : Scan::More; }

/// An answer that was settled by an output, or by the end of the outputs, takes its path from that one or the input.
Output answer(bool value, const TrackedPath& settled_by) {
  return computed_output(Value::from_bool(value), settled_by);
}

/// The answer of a scan that went to its end, `value` unless the outputs ended in an error.
Outcome scanned_answer(Scan scan, ScanFailure& failure, bool value, const TrackedPath& settled_by) {
  if (scan == Scan::Failed) return std::unexpected(std::move(*failure.error));
  return answer(value, settled_by);
}

/// `any(generator; condition)` and `all(generator; condition)`: whether some output has a value of the condition that
/// is true, or that is false.
template <bool DECISIVE>
Outcome any_or_all(const NativeCall& call, Output input, const Stream&) {
  const CompiledNode& generator = call.argument(0);
  const CompiledNode& condition = call.argument(1);
  const auto decides = [](const Value& value) { return enough_if(is_truthy(value) == DECISIVE); };
  if (input.path.is_plain() && generator.scans_in_place(call.env, input.value) && condition.scan_depth() > 0) {
    Value scratch;
    ScanFailure failure{.may_evaluate = may_change_in_place(input.value)};
    const std::optional<InputComparison> comparison = condition.peek_input_comparison(call.env, scratch);
    const auto scan_tested = [&](const auto& holds) {
      return scan_direct(
          generator, call.env, input.value, [&](const Value& output) { return enough_if(holds(output) == DECISIVE); },
          failure);
    };
    const Scan scan = comparison ? comparison->with_test(scan_tested)
                                 : condition.scan_after(generator, call.env, input.value, decides, failure);
    if (scan != Scan::Evaluate) return scanned_answer(scan, failure, (scan == Scan::Enough) == DECISIVE, {});
  }
  TrackedPath settled_by = input.path;
  const bool found = TRY(
      settled_by_some(call.context, generator, call.env, std::move(input), [&](Output&& output) -> EvalResult<bool> {
        if (!TRY(some_value_is(call.context, condition, call.env, std::move(output.value), DECISIVE))) return false;
        settled_by = std::move(output.path);
        return true;
      }));
  return answer(found == DECISIVE, settled_by);
}

Outcome isempty(const NativeCall& call, Output input, const Stream&) {
  const CompiledNode& generator = call.argument(0);
  if (input.path.is_plain() && generator.scans_in_place(call.env, input.value)) {
    ScanFailure failure{.may_evaluate = may_change_in_place(input.value)};
    const Scan scan = generator.scan(call.env, input.value, [](const Value&) { return Scan::Enough; }, failure);
    if (scan != Scan::Evaluate) return scanned_answer(scan, failure, scan == Scan::More, {});
  }
  TrackedPath settled_by = input.path;
  const bool found = TRY(
      settled_by_some(call.context, generator, call.env, std::move(input), [&](Output&& output) -> EvalResult<bool> {
        settled_by = std::move(output.path);
        return true;
      }));
  return answer(!found, settled_by);
}

Outcome first(const NativeCall& call, Output input, const Stream& out) {
  return eval_limited(call.context, call.argument(0), call.env, std::move(input), out, 1);
}

/// `IN(source)`: whether the input is among the outputs of `source`, which sees the input without its path.
Outcome in_source(const NativeCall& call, Output input, const Stream&) {
  const CompiledNode& source = call.argument(0);
  const Value& wanted = input.value;
  if (source.scans_in_place(call.env, wanted)) {
    // Evaluation would hand the source a copy of the input, which nothing could change in place, so the scan never
    // gives way to it.
    ScanFailure failure;
    const Scan scan = scan_direct(
        source, call.env, wanted, [&](const Value& value) { return enough_if(values_equal(value, wanted)); }, failure);
    return scanned_answer(scan, failure, scan == Scan::Enough, input.path);
  }
  const bool found =
      TRY(settled_by_some(call.context, source, call.env, plain_output(wanted),
                          [&](Output&& output) -> EvalResult<bool> { return values_equal(output.value, wanted); }));
  return answer(found, input.path);
}

/// `IN(source; s)`: whether some output of `source` is among the outputs of `s`. For each output of `s` in turn,
/// `source` is run again.
Outcome in_sources(const NativeCall& call, Output input, const Stream&) {
  const CompiledNode& source = call.argument(0);
  const CompiledNode& candidates = call.argument(1);
  if (source.scan_depth() > 0 && candidates.scans_in_place(call.env, input.value)) {
    ScanFailure failure;
    const Scan scan = candidates.scan(
        call.env, input.value,
        [&](const Value& candidate) {
          return scan_direct(
              source, call.env, input.value,
              [&](const Value& value) { return enough_if(values_equal(value, candidate)); }, failure);
        },
        failure);
    return scanned_answer(scan, failure, scan == Scan::Enough, input.path);
  }
  const bool found = TRY(settled_by_some(
      call.context, candidates, call.env, plain_output(input.value), [&](Output&& candidate) -> EvalResult<bool> {
        return settled_by_some(
            call.context, source, call.env, plain_output(input.value),
            [&](Output&& output) -> EvalResult<bool> { return values_equal(output.value, candidate.value); });
      }));
  return answer(found, input.path);
}

}  // namespace

NativeTable search_natives() {
  static constexpr Native TABLE[] = {
      {"any", 2, any_or_all<true>}, {"all", 2, any_or_all<false>}, {"isempty", 1, isempty},
      {"first", 1, first},          {"IN", 1, in_source},          {"IN", 2, in_sources},
  };
  return TABLE;
}

}  // namespace zop
