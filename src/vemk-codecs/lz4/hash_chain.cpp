#include "vemk-codecs/lz4/hash_chain.h"

namespace zop::lz4 {

struct HashChain::Search {
  ptrdiff_t position;
  ptrdiff_t lowest;
  ptrdiff_t oldest;  ///< the first position that an offset can reach
  ptrdiff_t longest;
  ptrdiff_t candidate;
  ptrdiff_t chain_shift = 0;  ///< how far into the candidate the chain runs that is being followed
  ptrdiff_t run_length = 0;   ///< of the one byte that repeats at `position`; 0 until it is needed
  Match best;

  void offer(Match match) {
    if (match.length <= longest) return;
    longest = match.length;
    best = match;
  }
};

Match HashChain::find_wider_match(ptrdiff_t position, ptrdiff_t lowest, ptrdiff_t to_beat) {
  for (; entered_ < position; ++entered_) {
    int32_t& latest = head(entered_);
    link(entered_) = static_cast<uint16_t>(std::min(entered_ - latest, MAX_OFFSET));
    latest = static_cast<int32_t>(entered_);
  }
  Search search{.position = position,
                .lowest = lowest,
                .oldest = std::max<ptrdiff_t>(position - MAX_OFFSET, 0),
                .longest = to_beat,
                .candidate = head(position)};
  for (int attempts = options_.attempts; attempts > 0 && search.candidate >= search.oldest; --attempts) {
    const ptrdiff_t length = try_candidate(search);
    if (options_.swap_chains && length == search.longest && swap_chain(search)) continue;
    if (options_.skip_runs && skip_run(search)) continue;
    search.candidate -= link(search.candidate + search.chain_shift);
  }
  return search.best;
}

/// Gives the length of the candidate's match, or 0 if a glance shows that it cannot win.
inline ptrdiff_t HashChain::try_candidate(Search& search) const {
  const ptrdiff_t probe = search.lowest + search.longest - 1;
  const ptrdiff_t offset = search.position - search.candidate;
  if (source_.word<uint16_t>(probe) != source_.word<uint16_t>(probe - offset)) return 0;
  if (source_.word(search.candidate) != source_.word(search.position)) return 0;
  const Match match = source_.extended_back(source_.match(search.candidate, search.position), search.lowest);
  search.offer(match);
  return match.length;
}

/// A longer match repeats every part of this one, so the chain of any part leads to it: take the farthest jump.
inline bool HashChain::swap_chain(Search& search) {
  if (search.candidate + search.longest > search.position) return false;
  constexpr ptrdiff_t LOOKS_PER_STEP = 16;
  ptrdiff_t farthest = 1;
  ptrdiff_t looks = LOOKS_PER_STEP;
  for (ptrdiff_t shift = 0; shift <= search.longest - MIN_MATCH;) {
    const ptrdiff_t step = looks++ / LOOKS_PER_STEP;
    if (const ptrdiff_t distance = link(search.candidate + shift); distance > farthest) {
      farthest = distance;
      search.chain_shift = shift;
      looks = LOOKS_PER_STEP;
    }
    shift += step;
  }
  if (farthest == 1) return false;
  search.candidate -= farthest;
  return true;
}

/// Within a run the chain visits every position. Only two matter: the one from which the run ends just as that at
/// `position` does, or else its start.
inline bool HashChain::skip_run(Search& search) {
  if (link(search.candidate) != 1 || search.chain_shift != 0) return false;
  const uint32_t word = source_.word(search.position);
  const ptrdiff_t inside = search.candidate - 1;
  if (word != std::rotl(word, 8) || inside < search.oldest || source_.word(inside) != word) return false;

  const auto run_from = [&](ptrdiff_t start) { return 1 + source_.count_forward(start, start + 1); };
  if (search.run_length == 0) search.run_length = run_from(search.position);
  const ptrdiff_t ahead = run_from(inside);
  const ptrdiff_t behind = source_.count_backward(inside, inside + 1, inside - search.oldest);
  if (ahead <= search.run_length && behind + ahead >= search.run_length) {
    search.candidate = inside + ahead - search.run_length;
  } else {
    const ptrdiff_t start = inside - behind;
    search.offer({search.position, std::min(behind + ahead, search.run_length), search.position - start});
    search.candidate = start - link(start);
  }
  return true;
}

}  // namespace zop::lz4
