// The adaptive model predicts a cell's symbol from those of its three earlier neighbours. Each such context has a row
// of counts, in which every symbol starts at 1. Encoder and decoder must agree on every rounding and every tie.
#pragma once

#include <vector>

#include "platform/hash.h"

namespace zop::labelac {

using Symbol = uint16_t;

/// The number of slots that the symbols of a row share.
inline constexpr uint32_t SLOTS = 65536;

/// The slots of one symbol.
struct Interval {
  uint16_t frequency;
  uint16_t start;
};

struct Found {
  Symbol symbol;
  Interval interval;
};

struct Context {
  Symbol left;
  Symbol up;
  Symbol back;
};

/// The counts of one context and the intervals made from them. Only symbols that were seen lately are stored.
class Row {
 public:
  Row(Context context, uint32_t alphabet);

  /// Counts `symbol` this many times more. The row must then be refreshed before it is used.
  void add(Symbol symbol, uint64_t times);

  void refresh() {
    if (stale_) rescale_and_rebuild();
  }

  Interval symbol_interval(Symbol symbol) const {
    const Entry& likeliest = entries_[likeliest_];
    return symbol == likeliest.symbol ? likeliest.interval : search_symbol(symbol);
  }

  Found find_symbol(uint16_t slot) const {
    const Entry& likeliest = entries_[likeliest_];
    return likeliest.holds(slot) ? Found{likeliest.symbol, likeliest.interval} : search_slot(slot);
  }

 private:
  struct Entry {
    uint64_t count;
    Symbol symbol;
    Interval interval;

    bool holds(uint32_t slot) const { return slot - interval.start < interval.frequency; }
  };

  /// The first symbol and the first slot of a stretch of symbols that are not stored.
  struct Gap {
    uint32_t symbol = 0;
    uint32_t slot = 0;
  };

  void rescale_and_rebuild();
  void rebuild();
  Gap gap_before(std::vector<Entry>::const_iterator entry) const;
  Interval interval_in(Gap gap, uint32_t symbol) const;
  Interval search_symbol(Symbol symbol) const;
  Found search_slot(uint16_t slot) const;

  std::vector<Entry> entries_;  ///< by symbol; never empty after a rebuild
  uint64_t total_;
  uint32_t alphabet_;
  uint16_t likeliest_ = 0;  ///< an index into `entries_`
  uint16_t escape_ = 0;     ///< the frequency of each symbol that is not stored
  bool stale_ = false;
};

/// The rows do not change while a diagonal of the grid is being coded.
class LabelModel {
 public:
  /// `cell_count` only decides how rows are looked up.
  LabelModel(uint32_t alphabet, size_t cell_count);

  /// The row is ready for use, and stays so until the next call.
  const Row& row_for_context(Context context) {
    const uint64_t key = (uint64_t{context.left} * alphabet_ + context.up) * alphabet_ + context.back;
    if (key != current_key_) select_row(key, context);
    return rows_[current_row_];
  }

  /// Notes that `symbol` was coded with the latest row.
  void record(Symbol symbol) {
    if (updates_.empty() || updates_.back().row != current_row_ || updates_.back().symbol != symbol) {
      updates_.push_back({.row = current_row_, .symbol = symbol});
    }
    ++updates_.back().times;
  }

  void finish_diagonal();

 private:
  struct Update {
    uint32_t row;
    Symbol symbol;
    uint64_t times = 0;
  };
  static constexpr uint64_t NO_KEY = UINT64_MAX;

  void select_row(uint64_t key, Context context);

  uint32_t alphabet_;
  std::vector<Row> rows_;
  // By the key of a context, the index of its row plus 1. One of the two is in use.
  std::vector<uint32_t> row_table_;
  HashMap<uint64_t, uint32_t> row_map_;
  std::vector<Update> updates_;
  uint64_t current_key_ = NO_KEY;
  uint32_t current_row_ = 0;
};

}  // namespace zop::labelac
