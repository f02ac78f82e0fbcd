/*
 * Times print_value on an array of records, compact and indented, and on one large typed array.
 * Each benchmark names a maker, which print calls once before the loop, so that building the value
 * is not measured. The output goes to a drain that counts the bytes and throws them away, and that
 * count gives the speed in bytes of printed text. The makers use fixed seeds, so runs can be
 * compared.
 */
#include <benchmark/benchmark.h>

#include <algorithm>
#include <random>

#include "vemk/value/ndarray.h"
#include "vemk/value/tree_builder.h"
#include "zop-core/fmt/printer.h"

namespace zop {
namespace {

/// Some 50 MB of JSON: records of short words, one sentence, and measurements with a few decimals.
Value make_records() {
  std::mt19937_64 random(1);
  const auto text = [&](size_t most) -> Value { return String(std::string(1 + random() % most, 'a')); };
  const auto decimal = [&](double scale) {
    return Value::from_f64(static_cast<double>(random() % 100'000'000) / scale);
  };
  TreeBuilder builder;
  const auto object = [&](std::initializer_list<std::pair<std::string_view, Value>> members) {
    // Members are evaluated before the call, so the inner object of "place" is finished before the
    // outer one takes its mark.
    const size_t mark = builder.object_mark();
    for (const auto& [key, value] : members) builder.push_entry(builder.key(key), value);
    return builder.finish_object(mark);
  };
  Array records;
  for (int id = 0; id < 200'000; ++id) {
    records.push_back(object({{"id", Value::from_f64(id)},
                              {"name", text(20)},
                              {"active", Value::from_bool(random() % 2 == 0)},
                              {"score", decimal(1e3)},
                              {"tags", Array{text(10), text(10)}},
                              {"text", text(200)},
                              {"place", object({{"lat", decimal(1e6)}, {"lon", decimal(1e6)}, {"city", text(10)}})}}));
  }
  return records;
}

Value make_volume() {
  NdArray volume = *ndarray_zeroed(ElementType::Uint8, {256, 256, 256});
  // Each 32-bit draw is cut to its low byte, for 256 * 256 * 256 = 16,777,216 elements.
  std::ranges::generate(volume.storage.mutable_bytes(), std::mt19937(1));
  return value_from_ndarray(std::move(volume));
}

void print(benchmark::State& state, Value (*make)(), size_t indent) {
  const Value value = make();
  int64_t printed = 0;
  const Drain discard{64 * KIB, [&](ByteBuffer& buffer) {
                        printed += static_cast<int64_t>(buffer.size());
                        buffer.clear();
                        return true;
                      }};
  ByteBuffer out;
  for ([[maybe_unused]] auto _ : state) print_value(value, {.indent = indent}, out, discard);
  // printed already sums over the rounds, so it is not multiplied by the iterations.
  state.SetBytesProcessed(printed);
}

BENCHMARK_CAPTURE(print, compact_records, make_records, 0)->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(print, indented_records, make_records, 2)->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(print, typed_array, make_volume, 0)->Unit(benchmark::kMillisecond);

}  // namespace
}  // namespace zop
