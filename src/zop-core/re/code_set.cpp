/*
 * Brings any list of ranges into one form, ascending, merged and with a bitmap for ASCII, and does
 * set algebra on it. Complement and union hand their lists back to the constructor, which restores
 * that form.
 */
#include "zop-core/re/code_set.h"

#include <algorithm>
#include <iterator>

#include "platform/utf8.h"

namespace zop::re {

CodeSet::CodeSet(std::vector<CodeRange> ranges) {
  if (!std::ranges::is_sorted(ranges, {}, &CodeRange::low)) std::ranges::sort(ranges, {}, &CodeRange::low);
  for (const CodeRange range : ranges) {
    // The + 1 also joins ranges that only touch: a-c followed by d-f becomes a-f.
    if (!ranges_.empty() && range.low <= ranges_.back().high + 1) {
      ranges_.back().high = std::max(ranges_.back().high, range.high);
    } else {
      ranges_.push_back(range);
    }
  }
  for (const CodeRange range : ranges_) {
    for (char32_t code = range.low; code <= range.high && code < ascii_.size(); ++code) ascii_[code] = true;
  }
}

bool CodeSet::search(char32_t code) const {
  // The first range that ends at or after `code` is the only one that can hold it, as the ranges
  // ascend without overlap.
  const auto range = std::ranges::lower_bound(ranges_, code, {}, &CodeRange::high);
  return range != ranges_.end() && range->low <= code;
}

CodeSet operator~(const CodeSet& set) {
  std::vector<CodeRange> gaps;
  char32_t next = 0;
  for (const CodeRange range : set.ranges_) {
    if (range.low > next) gaps.push_back({next, range.low - 1});
    next = range.high + 1;
  }
  // If the last range ends at `MAX_CODE_POINT`, `next` is already beyond it and no gap is left.
  if (next <= MAX_CODE_POINT) gaps.push_back({next, MAX_CODE_POINT});
  return CodeSet(std::move(gaps));
}

CodeSet operator|(const CodeSet& a, const CodeSet& b) {
  std::vector<CodeRange> both;
  // Merging by `low` keeps the list sorted, so the constructor skips its sort.
  std::ranges::merge(a.ranges_, b.ranges_, std::back_inserter(both), {}, &CodeRange::low, &CodeRange::low);
  return CodeSet(std::move(both));
}

}  // namespace zop::re
