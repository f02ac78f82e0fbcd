#pragma once

#include <vector>

#include "vemk-codecs/lz4/encoder.h"

namespace zop::lz4 {

struct SearchOptions {
  int attempts;
  bool skip_runs;    ///< cross a run of one byte in a single step
  bool swap_chains;  ///< go on along the sparsest chain that passes through the best match
};

/// Links each position to the one before it whose next four bytes have the same hash.
class HashChain {
 public:
  HashChain(Source source, SearchOptions options) : source_(source), options_(options) {}

  /// The longest match through `position` that starts at `lowest` or later, if it is longer than `to_beat`. The
  /// positions of successive calls must ascend.
  Match find_wider_match(ptrdiff_t position, ptrdiff_t lowest, ptrdiff_t to_beat);

  Match find_longer_match(ptrdiff_t position, ptrdiff_t to_beat = MIN_MATCH - 1) {
    return find_wider_match(position, position, to_beat);
  }

 private:
  struct Search;
  static constexpr unsigned HASH_BITS = 15;

  int32_t& head(ptrdiff_t position) { return heads_[hash_word(source_.word(position), HASH_BITS)]; }
  uint16_t& link(ptrdiff_t position) { return links_[static_cast<uint16_t>(position)]; }

  ptrdiff_t try_candidate(Search& search) const;
  bool swap_chain(Search& search);
  bool skip_run(Search& search);

  Source source_;
  SearchOptions options_;
  ptrdiff_t entered_ = 0;
  std::vector<int32_t> heads_ = std::vector<int32_t>(size_t{1} << HASH_BITS, NOWHERE);
  std::vector<uint16_t> links_ = std::vector<uint16_t>(MAX_OFFSET + 1);  ///< distances, by position modulo 65536
};

/// Writes the cheapest way through the matches that `chain` finds. One longer than `target_length` is taken at once;
/// `thorough` also looks for short matches where a long one is already known.
void parse_optimally(Source source, HashChain& chain, ptrdiff_t target_length, bool thorough, SequenceWriter& writer);

}  // namespace zop::lz4
