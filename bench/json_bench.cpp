// Reads and writes a document of records, with the options of zop's own inputs.
#include <benchmark/benchmark.h>
#include <fmt/format.h>
#include <sys/resource.h>

#include <random>

#include "platform/pages.h"
#include "vemk/json/reader.h"
#include "vemk/json/writer.h"

namespace zop {
namespace {

constexpr int RECORD_COUNT = 200'000;

// The generator keeps its default seed, so one build makes the same records in every run. Another
// compiler may not, since the order in which the arguments of fmt::format draw from it is
// unspecified.
class RecordMaker {
 public:
  std::string record(int id) {
    return fmt::format(R"({{"id":{},"name":"{}","active":{},"score":{},"team":"{}","tags":[{}],"text":"{}{}",)"
                       R"("place":{{"lat":{},"lon":-{},"city":"{}"}}}})",
                       id, words(2), pick(0, 1) == 1, decimal(100, 3), words(1), tags(), words(pick(5, 20)),
                       pick(0, 3) == 0 ? R"( \"é\"\n)" : "", decimal(90, 6), decimal(180, 6), words(1));
  }

 private:
  int pick(int lowest, int highest) { return std::uniform_int_distribution(lowest, highest)(random_); }

  std::string words(int count, std::string_view separator = " ") {
    std::string text;
    for (int i = 0; i < count; ++i) {
      if (i > 0) text += separator;
      for (int length = pick(2, 9); length > 0; --length) text += static_cast<char>(pick('a', 'z'));
    }
    return text;
  }

  std::string tags() {
    const int count = pick(0, 4);
    // The separator closes one string and opens the next, so two words become "ab","cd" once the
    // outer quotes are on. Without the case for 0 an empty list would hold one empty string.
    return count == 0 ? "" : '"' + words(count, R"(",")") + '"';
  }

  std::string decimal(int limit, int places) {
    std::string text = fmt::format("{}.", pick(1, limit - 1));
    // The comparison is 1 at the last place, which therefore draws from 1 to 9: no number ends in
    // a zero, and decimal(100, 3) lies between 1.001 and 99.999.
    for (int place = 1; place <= places; ++place) text += static_cast<char>('0' + pick(place == places, 9));
    return text;
  }

  std::mt19937 random_;
};

const ByteBuffer& document() {
  // Built at the first call and shared by both benchmarks.
  static const ByteBuffer text = [] {
    use_huge_pages_for_heap();
    RecordMaker maker;
    ByteBuffer records;
    for (int id = 0; id < RECORD_COUNT; ++id) {
      records.push_back(id == 0 ? '[' : ',');
      records.append(maker.record(id));
    }
    records.push_back(']');
    return records;
  }();
  return text;
}

double peak_bytes() {
  rusage usage;
  getrusage(RUSAGE_SELF, &usage);
  // Linux gives ru_maxrss in KiB. It is a high-water mark that does not fall when memory is freed.
  return static_cast<double>(usage.ru_maxrss) * KIB;
}

/// By how many times the text's size reading it raises the peak of memory, the reader's scratch space included.
double tree_per_text(Bytes text) {
  const double before = peak_bytes();
  benchmark::DoNotOptimize(json_read_all(text, FAITHFUL_JSON));
  return (peak_bytes() - before) / static_cast<double>(text.size());
}

void read_records(benchmark::State& state) {
  const Bytes text = document();
  // Static, and taken before the loop, because the library may call this function several times:
  // once a read has raised the peak, another would hardly move it.
  static const double growth = tree_per_text(text);
  for (auto _ : state) {
    Result<Value> records = json_read_all(text, FAITHFUL_JSON);
    state.PauseTiming();
    // Drops the tree while the clock is stopped; otherwise its destruction at the end of the round
    // would count as reading.
    records.value() = Value();
    state.ResumeTiming();
  }
  state.SetBytesProcessed(state.iterations() * std::ssize(text));
  state.counters["tree/text"] = growth;
}
BENCHMARK(read_records)->Unit(benchmark::kMillisecond);

void write_records(benchmark::State& state) {
  const Value records = json_read_all(document(), FAITHFUL_JSON).value();
  for (auto _ : state) benchmark::DoNotOptimize(json_to_text(records));
  state.SetBytesProcessed(state.iterations() * std::ssize(document()));
}
BENCHMARK(write_records)->Unit(benchmark::kMillisecond);

}  // namespace
}  // namespace zop
