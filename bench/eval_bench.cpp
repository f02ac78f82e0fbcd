// The evaluator alone: filters that make their own data.
#include <benchmark/benchmark.h>

#include <string>

#include "platform/pages.h"
#include "zop-core/compile/program.h"

namespace zop {
namespace {

void filter(benchmark::State& state, std::string_view text) {
  use_huge_pages_for_heap();
  CompiledProgram program = compile_program(text).value();
  for (auto _ : state) {
    if (!program.run(Value(), [](Value) { return EvalResult<void>(); })) state.SkipWithError("the filter failed");
  }
}

// Each takes about a million steps, so milliseconds are nanoseconds a step.
#define FILTER_BENCHMARK(name, text) BENCHMARK_CAPTURE(filter, name, text)->Unit(benchmark::kMillisecond)

FILTER_BENCHMARK(loop, "reduce range(1e6) as $i (0; . + $i * 2 % 7)");
FILTER_BENCHMARK(calls, "def fib: if . < 2 then . else (. - 1 | fib) + (. - 2 | fib) end; 28 | fib");
FILTER_BENCHMARK(select, "range(1e6) | numbers");
FILTER_BENCHMARK(until, "0 | until(. >= 1e6; . + 1)");
FILTER_BENCHMARK(objects, "range(1e6) | {a: ., b: 1, c: .} | .a");
FILTER_BENCHMARK(strings, R"(range(1e6) | "k\(.)x")");
FILTER_BENCHMARK(assign, "reduce range(1e6) as $i ({a: {}}; .a.b += 1)");
FILTER_BENCHMARK(remove, "range(1e6) | {a: 1, b: 2} | del(.a)");

// Each level hands its parameter on wrapped in one more addition, so the level at depth d follows a chain of d
// closures: d² / 2 steps in all. Twice the depth should take four times as long, also where the chains outgrow the
// thread's own stack.
void parameter_chain(benchmark::State& state) {
  const std::string depth = std::to_string(state.range(0));
  filter(state, "def f(x): if x < " + depth + " then f(x + 1) else x end; f(0)");
}

BENCHMARK(parameter_chain)->Arg(6000)->Arg(12000)->Arg(24000)->Unit(benchmark::kMillisecond);

}  // namespace
}  // namespace zop
