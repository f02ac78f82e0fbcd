/*
 * Turns symbol counts into an FSE table description and into the table for encoding. Counts are
 * normalized to probabilities that fill the table, which are written so that
 * `fse_read_description` reads them back. The encoding table is derived from the decoding table
 * built from the same probabilities, so that both sides agree on every state.
 */
#include "vemk-codecs/zstd/fse_encoder.h"

#include <algorithm>
#include <numeric>

namespace zop::zstd {
namespace {

void write_probability(BitWriter& writer, uint32_t probability, uint32_t remaining) {
  const ProbabilityCoding coding(remaining);
  const uint32_t value = probability + 1;
  // Mirrors `read_probability`: with 32 states remaining, probability 32 has value 33 and is
  // written as 33 + 30 = 63 in six bits.
  writer.write(value >= coding.half ? value + coding.short_values : value, coding.bits - (value < coding.short_values));
}

void write_zero_run(BitWriter& writer, size_t run) {
  // A multiple of three needs a closing 0, so six zeros are written as 3, 3, 0.
  for (; run >= 3; run -= 3) writer.write(3, 2);
  writer.write(run, 2);
}

}  // namespace

std::vector<int16_t> normalize_counts(std::span<const uint32_t> counts, unsigned accuracy) {
  while (counts.back() == 0) counts = counts.first(counts.size() - 1);
  // At least one count must be above zero, and no more symbols may occur than there are states.
  const uint32_t total = std::reduce(counts.begin(), counts.end());
  std::vector<int16_t> probabilities(counts.size());
  std::vector<size_t> present;
  int spare = 1 << accuracy;
  for (size_t symbol = 0; symbol < counts.size(); ++symbol) {
    if (counts[symbol] == 0) continue;
    probabilities[symbol] = static_cast<int16_t>(std::max((counts[symbol] << accuracy) / total, 1U));
    spare -= probabilities[symbol];
    present.push_back(symbol);
  }
  // Spare states go to those that rounding cost the most; missing ones come from those that have the most.
  std::ranges::sort(present, {},
                    [&](size_t symbol) { return std::pair(total - (counts[symbol] << accuracy) % total, symbol); });
  // Counts 5, 3, 2 at accuracy 5 round down to 16, 9, 6. The spare state goes to the second, which
  // lost 0.6, and makes it 10.
  for (size_t i = 0; spare > 0; ++i, --spare) ++probabilities[present[i % present.size()]];
  for (; spare < 0; ++spare) --*std::max_element(probabilities.rbegin(), probabilities.rend());
  return probabilities;
}

void write_fse_description(ByteBuffer& out, Probabilities probabilities, unsigned accuracy) {
  BitWriter writer(out.prepare(1 + 2 * probabilities.size() + BitWriter::SLACK));
  writer.write(accuracy - MIN_FSE_ACCURACY, 4);
  size_t symbol = 0;
  for (uint32_t remaining = 1U << accuracy; remaining > 0;) {
    // Probabilities must not be negative here, as `normalize_counts` ensures. It also drops
    // trailing zeros, so the zero run below ends at a symbol that occurs.
    const uint32_t probability = probabilities[symbol++];
    write_probability(writer, probability, remaining);
    remaining -= probability;
    if (probability == 0) {
      const size_t run_start = symbol;
      while (probabilities[symbol] == 0) ++symbol;
      write_zero_run(writer, symbol - run_start);
    }
  }
  out.commit(writer.align() - out.end());
}

FseEncodeTable::FseEncodeTable(const FseTable& table) : accuracy_(table.accuracy) {
  const std::span<const FseEntry> entries = table.states();
  for (const FseEntry& entry : entries) ++symbols_[entry.symbol].count;
  uint16_t end = 0;
  for (Symbol& symbol : symbols_) {
    end += symbol.count;
    symbol.first = end;
    symbol.max_bits = accuracy_ + 1 - std::bit_width(symbol.count);
    // With accuracy 6 and a count of 3, states from 96 take 5 bits and lower ones 4. Shifting then
    // gives 3, 4 or 5, and less the count an index into the symbol's run.
    symbol.max_bits_from = symbol.count << symbol.max_bits;
  }
  // `first` starts at the end of each run and moves down to its beginning, which leaves each run
  // in ascending order.
  for (size_t state = entries.size(); state-- > 0;) {
    states_[--symbols_[entries[state].symbol].first] = entries.size() + state;
  }
}

}  // namespace zop::zstd
