/*
 * Keeps a row of counts for each context met and turns the counts into slot intervals. select_row
 * makes a row or refreshes it before use, record() collects what was coded, and finish_diagonal
 * adds that to the rows. Until a changed row is refreshed, its intervals and likeliest_ are out of
 * date.
 */
#include "vemk-codecs/labelac/model.h"

#include <algorithm>

#include "platform/arithmetic.h"

namespace zop::labelac {
namespace {

/// What one occurrence adds to a count.
constexpr uint64_t INCREMENT = 128;

constexpr size_t MAX_TABLE_CONTEXTS = size_t{1} << 24;
constexpr size_t MAX_TABLE_CONTEXTS_PER_CELL = 16;

}  // namespace

// Each symbol counts 1 and each neighbour adds 128. A new row is not rescaled, even if its total
// reaches SLOTS.
Row::Row(Context context, uint32_t alphabet) : total_(alphabet), alphabet_(alphabet) {
  entries_.reserve(4);
  for (const Symbol neighbour : {context.left, context.up, context.back}) add(neighbour, 1);
  rebuild();
}

void Row::add(Symbol symbol, uint64_t times) {
  auto entry = std::ranges::lower_bound(entries_, symbol, {}, &Entry::symbol);
  // The 1 is already part of total_, which covers every symbol of the alphabet.
  if (entry == entries_.end() || entry->symbol != symbol)
    entry = entries_.insert(entry, {.count = 1, .symbol = symbol});
  entry->count += INCREMENT * times;
  total_ += INCREMENT * times;
  stale_ = true;
}

void Row::rescale_and_rebuild() {
  // Halving rounds up, so a count never falls below 1: 129 becomes 65. The second test ends the
  // loop once all counts are 1, since with 65536 symbols the total cannot fall below SLOTS.
  while (total_ >= SLOTS && total_ != alphabet_) {
    for (Entry& entry : entries_) {
      total_ -= entry.count / 2;
      entry.count -= entry.count / 2;
    }
    std::erase_if(entries_, [](const Entry& entry) { return entry.count == 1; });
  }
  // When all counts are equal, symbol 0 is the likeliest.
  if (entries_.empty()) entries_.push_back({.count = 1, .symbol = 0});
  rebuild();
}

/// Each symbol gets one slot and its share of the others, rounded down; the first of the likeliest gets what is left.
void Row::rebuild() {
  // The reciprocal divides exactly, because a count times the total is below 2^32 here.
  const uint64_t share = ceil_div(uint64_t{SLOTS - alphabet_} << 32, total_);
  const auto frequency = [&](uint64_t count) { return static_cast<uint16_t>((count * share >> 32) + 1); };
  escape_ = frequency(1);
  uint32_t extra = 0;  // the slots so far beyond an escape for each symbol
  // With four symbols and three neighbours of 2, the counts are 1, 1, 385, 1. An escape is then
  // 169, symbol 2 gets 65026 slots from 2 * 169 = 338 on, and the 3 left over make that 65029.
  for (Entry& entry : entries_) {
    entry.interval = {frequency(entry.count), static_cast<uint16_t>(entry.symbol * uint32_t{escape_} + extra)};
    extra += entry.interval.frequency - escape_;
  }
  const auto left_over = static_cast<uint16_t>(SLOTS - alphabet_ * escape_ - extra);
  const auto likeliest = std::ranges::max_element(entries_, {}, &Entry::count);
  likeliest->interval.frequency += left_over;
  for (Entry& later : std::ranges::subrange(likeliest + 1, entries_.end())) later.interval.start += left_over;
  likeliest_ = static_cast<uint16_t>(likeliest - entries_.begin());
  stale_ = false;
}

Row::Gap Row::gap_before(std::vector<Entry>::const_iterator entry) const {
  if (entry == entries_.begin()) return {};
  --entry;
  // This slot is 65536 if the entry is the last symbol, so it needs more than 16 bits.
  return {entry->symbol + 1u, uint32_t{entry->interval.start} + entry->interval.frequency};
}

Interval Row::interval_in(Gap gap, uint32_t symbol) const {
  return {escape_, static_cast<uint16_t>(gap.slot + (symbol - gap.symbol) * escape_)};
}

Interval Row::search_symbol(Symbol symbol) const {
  const auto entry = std::ranges::lower_bound(entries_, symbol, {}, &Entry::symbol);
  if (entry != entries_.end() && entry->symbol == symbol) return entry->interval;
  return interval_in(gap_before(entry), symbol);
}

Found Row::search_slot(uint16_t slot) const {
  const auto after =
      std::ranges::upper_bound(entries_, slot, {}, [](const Entry& entry) { return entry.interval.start; });
  const Gap gap = gap_before(after);
  // With no entry before it the gap starts at slot 0, so after[-1] is not reached.
  if (slot < gap.slot) return {after[-1].symbol, after[-1].interval};
  const uint32_t symbol = gap.symbol + (slot - gap.slot) / escape_;
  return {static_cast<Symbol>(symbol), interval_in(gap, symbol)};
}

LabelModel::LabelModel(uint32_t alphabet, size_t cell_count) : alphabet_(alphabet) {
  const size_t contexts = size_t{alphabet} * alphabet * alphabet;
  // With 256 labels there are 256^3 = 2^24 contexts, so the table is used from 2^20 cells on.
  if (contexts <= std::min(MAX_TABLE_CONTEXTS, MAX_TABLE_CONTEXTS_PER_CELL * cell_count)) row_table_.resize(contexts);
}

void LabelModel::select_row(uint64_t key, Context context) {
  uint32_t& row = row_table_.empty() ? row_map_[key] : row_table_[key];
  if (row == 0) {
    rows_.emplace_back(context, alphabet_);
    row = static_cast<uint32_t>(rows_.size());
  }
  current_key_ = key;
  current_row_ = row - 1;
  rows_[current_row_].refresh();
}

void LabelModel::finish_diagonal() {
  for (const Update& update : updates_) rows_[update.row].add(update.symbol, update.times);
  updates_.clear();
  // Forces the next cell through select_row, which refreshes its row even if the context is the
  // same as before.
  current_key_ = NO_KEY;
}

}  // namespace zop::labelac
