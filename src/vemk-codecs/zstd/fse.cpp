/*
 * Builds the state tables that drive FSE decoding, from given probabilities, from one symbol, or
 * from a description in the input. A description is first turned into an array of probabilities
 * that add up to the table size. The symbols are then spread over the states, and a pass in state
 * order gives each state its bit count and baseline. The encoder inverts these same tables, so a
 * change to the spreading changes the format on both sides.
 */
#include "vemk-codecs/zstd/fse.h"

#include <cstdlib>

#include "vemk-codecs/zstd/bits.h"

namespace zop::zstd {
namespace {

constexpr size_t MAX_SYMBOLS = 256;

/// Rare symbols take the last states. The others are scattered by an odd stride, which visits each state once.
void spread_symbols(Probabilities probabilities, FseTable& table) {
  const size_t size = table.states().size();
  size_t first_rare = size;
  for (size_t symbol = 0; symbol < probabilities.size(); ++symbol) {
    if (probabilities[symbol] < 0) table.entries[--first_rare].symbol = symbol;
  }
  // For 64 states this is 32 + 8 + 3 = 43. The probabilities must fill the table exactly; the walk
  // then ends back at state 0.
  const size_t stride = size / 2 + size / 8 + 3;
  size_t state = 0;
  for (size_t symbol = 0; symbol < probabilities.size(); ++symbol) {
    for (int i = 0; i < probabilities[symbol]; ++i) {
      table.entries[state].symbol = symbol;
      do {
        state = (state + stride) & (size - 1);
      } while (state >= first_rare);
    }
  }
}

int read_probability(ForwardBitReader& reader, uint32_t remaining) {
  const ProbabilityCoding coding(remaining);
  // With 32 states remaining, `bits` is 6 and `short_values` is 30. Five bits below 30 are the
  // whole value; otherwise six bits give 30, 31, 62 or 63, and the last two stand for 32 and 33.
  const bool is_short = reader.peek(coding.bits - 1) < coding.short_values;
  const uint32_t value = reader.read(coding.bits - is_short);
  return static_cast<int>(value >= coding.half ? value - coding.short_values : value) - 1;
}

/// The number of further zeros after a probability of zero.
size_t read_zero_run(ForwardBitReader& reader) {
  size_t run = 0;
  uint32_t more = 0;
  do {
    // A 3 means three zeros and another pair of bits, so seven zeros read as 3, 3, 1.
    more = reader.read(2);
    run += more;
  } while (more == 3);
  return run;
}

}  // namespace

FseTable fse_build_table(Probabilities probabilities, unsigned accuracy) {
  FseTable table;
  table.accuracy = accuracy;
  spread_symbols(probabilities, table);

  std::array<uint16_t, MAX_SYMBOLS> counters;
  std::ranges::transform(probabilities, counters.begin(), [](int probability) { return std::abs(probability); });
  const size_t size = table.states().size();
  for (FseEntry& entry : std::span(table.entries).first(size)) {
    // A symbol with probability p counts from p to 2p - 1, and its states split the next states
    // among them. With accuracy 6 and p = 3, the counters 3, 4 and 5 read 5, 4 and 4 bits from
    // baselines 32, 0 and 16, which covers 0 to 63 once.
    const uint32_t counter = counters[entry.symbol]++;
    entry.bits = accuracy + 1 - std::bit_width(counter);
    entry.baseline = (counter << entry.bits) - size;
  }
  return table;
}

FseTable fse_single_symbol_table(uint8_t symbol) {
  FseTable table;
  table.accuracy = 0;
  table.entries[0] = {.baseline = 0, .bits = 0, .symbol = symbol};
  return table;
}

CodecResult<FseTable> fse_read_description(ByteCursor& input, unsigned max_accuracy, size_t symbol_count) {
  ForwardBitReader reader(input.rest());
  const unsigned accuracy = MIN_FSE_ACCURACY + reader.read(4);
  // This also keeps the table within `MAX_FSE_STATES`, provided that the caller's limit is at most
  // 9.
  if (accuracy > max_accuracy) return zstd_error("an FSE accuracy above the limit");

  // No field can hold more than what remains, so the probabilities always fill the table exactly.
  std::array<int16_t, MAX_SYMBOLS> probabilities{};
  size_t symbol = 0;
  for (uint32_t remaining = 1U << accuracy; remaining > 0;) {
    if (symbol >= symbol_count) return zstd_error("an invalid FSE table description");
    const int probability = read_probability(reader, remaining);
    probabilities[symbol++] = static_cast<int16_t>(probability);
    remaining -= std::abs(probability);
    // Skipped symbols keep their initial zero. A run that goes too far is caught at the top of the
    // loop, because a zero leaves `remaining` above 0.
    if (probability == 0) symbol += read_zero_run(reader);
    if (reader.overrun()) return zstd_error("a table description runs past its data");
  }
  input.skip(reader.bytes_used());
  return fse_build_table(std::span(probabilities).first(symbol), accuracy);
}

}  // namespace zop::zstd
