// Stored files depend on the model to the last rounding, so it is checked against its definition, written plainly.

#include "vemk-codecs/labelac/model.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <map>
#include <numeric>
#include <random>

namespace zop::labelac {
namespace {

// Reference for one row of the model. It keeps 64-bit counts, one for each symbol, and derives
// totals and frequencies from them afresh on each call.
struct PlainRow {
  std::vector<uint64_t> counts;

  uint64_t total() const { return std::reduce(counts.begin(), counts.end()); }

  void rescale() {
    // Rounding up keeps every count at 1 or more, so halving can bring the total down no further
    // than the number of symbols. The second condition ends the loop there; without it, an
    // alphabet of SLOTS symbols would never finish.
    while (total() >= SLOTS && total() != counts.size()) {
      for (uint64_t& count : counts) count = (count + 1) / 2;
    }
  }

  std::vector<uint64_t> frequencies() const {
    std::vector<uint64_t> result = counts;
    for (const uint64_t sum = total(); uint64_t& value : result) value = value * (SLOTS - counts.size()) / sum + 1;
    // The + 1 gives every symbol a slot, and slots lost to rounding go to the first of the largest
    // counts. Were SLOTS 10, counts 1 and 2 would give 3 and 6, and the second would then rise to
    // 7.
    result[std::ranges::max_element(counts) - counts.begin()] += SLOTS - std::reduce(result.begin(), result.end());
    return result;
  }
};

void expect_same_intervals(const Row& row, const PlainRow& plain) {
  uint64_t start = 0;
  Symbol symbol = 0;
  for (const uint64_t frequency : plain.frequencies()) {
    const auto same = [&](Interval interval) { return interval.frequency == frequency && interval.start == start; };
    const auto finds = [&](uint64_t slot) {
      const Found found = row.find_symbol(static_cast<uint16_t>(slot));
      return found.symbol == symbol && same(found.interval);
    };
    ASSERT_TRUE(same(row.symbol_interval(symbol)) && finds(start) && finds(start + frequency - 1)) << symbol;
    start += frequency;
    ++symbol;
  }
}

TEST(LabelModel, GivesTheIntervalsOfItsDefinition) {
  for (const uint32_t alphabet : {2, 5, 161, 300, 65'200, 65'535, 65'536}) {
    SCOPED_TRACE(alphabet);
    std::mt19937 random(alphabet);
    LabelModel model(alphabet, 100);
    std::map<Symbol, PlainRow> plain_rows;
    for (int diagonal = 0; diagonal < (alphabet < 1000 ? 300 : 6); ++diagonal) {
      const auto left = static_cast<Symbol>(random() % 2);
      const Context context{left, 1, static_cast<Symbol>(alphabet - 1)};
      PlainRow& plain = plain_rows[left];
      if (plain.counts.empty()) {
        plain.counts.assign(alphabet, 1);
        // Neighbours that coincide add up: with an alphabet of 2 and left = 1, symbol 1 begins at
        // 1 + 3 * 128 = 385.
        for (const Symbol neighbour : {context.left, context.up, context.back}) plain.counts[neighbour] += 128;
      }
      // Symbols recorded during a diagonal must not show in the intervals before finish_diagonal,
      // so the comparison uses this earlier copy.
      const PlainRow at_start = plain;
      for (size_t cells = 1 + random() % (diagonal % 5 == 4 ? 2000 : 4); cells > 0; --cells) {
        const auto symbol = static_cast<Symbol>(random() % 4 == 0 ? random() % alphabet : diagonal / 50 % alphabet);
        model.row_for_context(context);
        model.record(symbol);
        plain.counts[symbol] += 128;
      }
      ASSERT_NO_FATAL_FAILURE(expect_same_intervals(model.row_for_context(context), at_start));
      model.finish_diagonal();
      plain.rescale();
    }
  }
}

}  // namespace
}  // namespace zop::labelac
