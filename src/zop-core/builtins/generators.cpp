// The generators that would recurse deeply if they were written in the language. Each follows its filter's last output
// in a loop, so a chain of single steps runs in constant memory, however long it is.
#include <cmath>

#include "platform/arithmetic.h"
#include "zop-core/builtins/table.h"
#include "zop-core/val/arithmetic.h"
#include "zop-core/val/order.h"
#include "zop-core/val/scalar.h"

namespace zop {
namespace {

Outcome number_range(double from, double upto, double step, const TrackedPath& path, const Stream& out) {
  const auto in_range = [&](double value) { return step > 0 ? value < upto : step < 0 && value > upto; };
  if (!in_range(from)) return NO_OUTPUT;
  double current = from;
  // Beyond 2^53 a step can be lost to rounding, and would be for ever.
  for (double next = current + step; next != current && in_range(next); next += step) {
    TRY(out.put(computed_output(Value::from_f64(std::exchange(current, next)), path)));
  }
  return computed_output(Value::from_f64(current), path);
}

/// A range of anything that can be added and compared.
Outcome value_range(Value current, const Value& upto, const Value& step, const TrackedPath& path, const Stream& out) {
  const Ordering direction = compare_values(count_value(0), step);
  while (direction != 0 && compare_values(current, upto) == direction) {
    TRY(out.put(computed_output(current, path)));
    Value next = TRY(add_values(current, step));
    if (values_equal(next, current)) break;
    current = std::move(next);
  }
  return NO_OUTPUT;
}

/// The last argument varies fastest.
template <size_t ARITY>
Outcome range(const NativeCall& call, Output input, const Stream& out) {
  const std::array<ValueList, ARITY> operands = TRY(eval_operands<ARITY>(call.arguments, call.env, input.value));
  input.value = Value();
  const ValueList steps = ARITY == 3 ? operands.back() : ValueList(count_value(1));
  const auto one_range = [&](const Value& from, const Value& upto, const Value& step) -> Outcome {
    if (is_numeric(from) && is_numeric(upto) && is_numeric(step)) {
      return number_range(number_as_f64(from), number_as_f64(upto), number_as_f64(step), input.path, out);
    }
    if (ARITY == 2) return eval_error("Range bounds must be numeric");
    return value_range(from, upto, step, input.path, out);
  };
  return concatenate(operands[0].size(), out, [&](size_t i, bool) {
    return concatenate(operands[1].size(), out, [&](size_t j, bool) {
      return concatenate(steps.size(), out,
                         [&](size_t k, bool) { return one_range(operands[0][i], operands[1][j], steps[k]); });
    });
  });
}

Outcome limit(const NativeCall& call, Output input, const Stream& out) {
  const ValueList counts = TRY(call.values(0, input.value));
  return concatenate(counts.size(), out, [&](size_t i, bool last) -> Outcome {
    const double count = is_numeric(counts[i]) ? number_as_f64(counts[i]) : 0;
    if (count < 0) return eval_node(call.argument(1), call.env, take_if(last, input), out);
    const auto rounded = saturating_cast<uint64_t>(std::ceil(count));
    if (rounded == 0) return NO_OUTPUT;
    return eval_limited(call.context, call.argument(1), call.env, take_if(last, input), out, rounded);
  });
}

/// The outputs of the filter on the same input, again and again, until a round has none.
Outcome repeat(const NativeCall& call, Output input, const Stream& out) {
  bool yielded = true;
  while (std::exchange(yielded, false)) {
    TRY(eval_into(call.argument(0), call.env, Output(input), [&](Output&& output) {
      yielded = true;
      return out.put(std::move(output));
    }));
  }
  return NO_OUTPUT;
}

/// Runs `generator` on each output of `step` but the last, which is left to the caller's loop. The depth of this
/// recursion is that of the data, not of the filter, and so does not count against the evaluator's limit.
Outcome descend(ClosureNative generator, const NativeCall& call, const CompiledNode& step, Output&& input,
                const Stream& out) {
  const auto receive = [&](Output&& output) {
    return with_stack([&] { return out.put_last(generator(call, std::move(output), out)); });
  };
  return eval_node(step, call.env, std::move(input), receive);
}

Outcome recurse(const NativeCall& call, Output input, const Stream& out) {
  std::optional<Output> current = std::move(input);
  while (current) {
    TRY(out.put(*current));
    current = TRY(descend(recurse, call, call.argument(0), std::move(*current), out));
  }
  return NO_OUTPUT;
}

enum class Loop { While, Until };

/// For each value of the condition, `while` gives the input and goes on if it is true; `until` does one or the other.
template <Loop LOOP>
Outcome while_until(const NativeCall& call, Output input, const Stream& out) {
  std::optional<Output> next = std::move(input);
  while (next) {
    Output current = *std::exchange(next, std::nullopt);
    const ValueList conditions = TRY(call.values(0, current.value));
    for (const Value& condition : conditions) {
      if (next)
        TRY(with_stack([&] { return out.put_last(while_until<LOOP>(call, *std::exchange(next, std::nullopt), out)); }));
      const bool last = &condition + 1 == conditions.end();
      const bool holds = is_truthy(condition);
      if (LOOP == Loop::Until && holds && last) return current;
      if (holds) TRY(out.put(current));
      if (holds == (LOOP == Loop::While)) {
        next = TRY(descend(while_until<LOOP>, call, call.argument(1), take_if(last, current), out));
      }
    }
  }
  return NO_OUTPUT;
}

}  // namespace

NativeTable generator_natives() {
  static constexpr Native TABLE[] = {
      {"range", 2, range<2>},
      {"range", 3, range<3>},
      {"limit", 2, limit},
      {"repeat", 1, repeat},
      {"recurse", 1, recurse},
      {"while", 2, while_until<Loop::While>},
      {"until", 2, while_until<Loop::Until>},
  };
  return TABLE;
}

}  // namespace zop
