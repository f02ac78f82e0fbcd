// From each match on, the parser works out the cheapest way to reach every position that further matches cover, up to
// a horizon, and then follows the way to the last one back. Prices are bytes of output.

#include <utility>

#include "vemk-codecs/lz4/hash_chain.h"

namespace zop::lz4 {
namespace {

constexpr ptrdiff_t HORIZON = 4096;
constexpr ptrdiff_t TRAILING_LITERALS = 3;

ptrdiff_t extension_price(ptrdiff_t count) { return count < LONG_COUNT ? 0 : 1 + (count - LONG_COUNT) / 255; }
ptrdiff_t literals_price(ptrdiff_t count) { return count + extension_price(count); }
ptrdiff_t sequence_price(ptrdiff_t literals, ptrdiff_t length) {
  return 3 + literals_price(literals) + extension_price(length - MIN_MATCH);
}

/// A match, or by default one literal.
struct Step {
  ptrdiff_t length = 1;
  ptrdiff_t offset = 0;

  bool is_literal() const { return length == 1; }
};

/// The cheapest known way to a position.
struct Cell {
  ptrdiff_t price;
  ptrdiff_t literals;  ///< in the sequence to which the step belongs
  Step step;           ///< the one that arrives here
};

class OptimalParser {
 public:
  OptimalParser(Source source, HashChain& chain, ptrdiff_t target_length, bool thorough, SequenceWriter& writer)
      : source_(source),
        chain_(chain),
        sufficient_length_(std::min(target_length, HORIZON - 1)),
        thorough_(thorough),
        writer_(writer) {}

  void parse() {
    while (base_ <= source_.last_match_start()) {
      const Match match = chain_.find_longer_match(base_);
      if (match.length == 0) {
        ++base_;
      } else if (match.length > sufficient_length_) {
        writer_.write(match);
        base_ = match.end();
      } else {
        start_with(match);
        write_way_to(explore());
      }
    }
  }

 private:
  Cell& cell(ptrdiff_t at) { return cells_[static_cast<size_t>(at)]; }

  void start_with(Match match) {
    const ptrdiff_t literals = base_ - writer_.anchor();
    for (ptrdiff_t at = 0; at < MIN_MATCH; ++at) cell(at) = {literals_price(literals + at), literals + at};
    for (ptrdiff_t at = MIN_MATCH; at <= match.length; ++at) {
      cell(at) = {sequence_price(literals, at), literals, {at, match.offset}};
    }
    last_ = match.length;
    add_trailing_literals();
  }

  void add_trailing_literals() {
    for (ptrdiff_t count = 1; count <= TRAILING_LITERALS; ++count)
      cell(last_ + count) = {cell(last_).price + count, count};
  }

  bool worth_a_search(ptrdiff_t at) {
    const ptrdiff_t price = cell(at).price;
    return cell(at + 1).price > price ||
           (thorough_ && cell(at + MIN_MATCH).price >= price + sequence_price(0, MIN_MATCH));
  }

  /// Gives the last step of the way to write.
  Match explore() {
    for (ptrdiff_t at = 1; at < last_ && base_ + at <= source_.last_match_start(); ++at) {
      if (!worth_a_search(at)) continue;
      const Match match = chain_.find_longer_match(base_ + at, thorough_ ? MIN_MATCH - 1 : last_ - at);
      if (match.length == 0) continue;
      if (match.length > sufficient_length_ || at + match.length >= HORIZON) return match;
      offer_literals(at);
      offer_match(at, match);
    }
    const Step step = cell(last_).step;
    return {base_ + last_ - step.length, step.length, step.offset};
  }

  void offer_literals(ptrdiff_t at) {
    const Cell from = cell(at);
    for (ptrdiff_t count = 1; count < MIN_MATCH; ++count) {
      const ptrdiff_t price = from.price - literals_price(from.literals) + literals_price(from.literals + count);
      if (price < cell(at + count).price) cell(at + count) = {price, from.literals + count};
    }
  }

  void offer_match(ptrdiff_t at, Match match) {
    const ptrdiff_t literals = cell(at).step.is_literal() ? cell(at).literals : 0;
    const ptrdiff_t price_before = at > literals ? cell(at - literals).price : 0;
    for (ptrdiff_t length = MIN_MATCH; length <= match.length; ++length) {
      const ptrdiff_t to = at + length;
      const ptrdiff_t price = price_before + sequence_price(literals, length);
      if (to <= last_ + TRAILING_LITERALS && price > cell(to).price) continue;
      cell(to) = {price, literals, {length, match.offset}};
      if (length == match.length) last_ = std::max(last_, to);
    }
    add_trailing_literals();
  }

  void write_way_to(Match last_step) {
    // Going back, each cell comes to hold the step that leaves it rather than the one that arrives.
    Step step{last_step.length, last_step.offset};
    for (ptrdiff_t at = last_step.start - base_; at >= 0; at -= step.length) std::swap(step, cell(at).step);
    for (ptrdiff_t at = 0; base_ + at <= last_step.start; at += step.length) {
      step = cell(at).step;
      if (!step.is_literal()) writer_.write({base_ + at, step.length, step.offset});
    }
    base_ = last_step.end();
  }

  const Source source_;
  HashChain& chain_;
  const ptrdiff_t sufficient_length_;
  const bool thorough_;
  SequenceWriter& writer_;
  ptrdiff_t base_ = 0;  ///< the position of the first cell
  ptrdiff_t last_ = 0;  ///< the farthest cell that a match reaches
  std::vector<Cell> cells_ = std::vector<Cell>(HORIZON + TRAILING_LITERALS);
};

}  // namespace

void parse_optimally(Source source, HashChain& chain, ptrdiff_t target_length, bool thorough, SequenceWriter& writer) {
  OptimalParser(source, chain, target_length, thorough, writer).parse();
}

}  // namespace zop::lz4
