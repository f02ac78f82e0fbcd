// The high-compression levels: two hash tables up to level 2, hash chains up to 9, and optimal parsing above.

#include <utility>

#include "vemk-codecs/lz4/hash_chain.h"

namespace zop {
namespace lz4 {
namespace {

/// Looks for a match of seven bytes first, and then for one of four.
class TwoTableParser {
 public:
  TwoTableParser(Source source, SequenceWriter& writer) : source_(source), writer_(writer) {}

  void parse() {
    for (ptrdiff_t position = 0; position <= source_.last_match_start();) {
      Match match = find_match(position);
      if (match.length == 0) {
        position += 1 + ((position - writer_.anchor()) >> 9);
        continue;
      }
      match = source_.extended_back(match, writer_.anchor());
      writer_.write(match);
      enter_both_ends(match);
      position = match.end();
    }
  }

 private:
  static constexpr unsigned HASH_BITS = 14;

  int32_t& short_slot(ptrdiff_t position) { return short_[hash_word(source_.word(position), HASH_BITS)]; }
  int32_t& long_slot(ptrdiff_t position) {
    return long_[source_.word<uint64_t>(position) * 0xCF1BBCDCBFA56300 >> (64 - HASH_BITS)];
  }
  int32_t enter_short(ptrdiff_t position) { return std::exchange(short_slot(position), position); }
  int32_t enter_long(ptrdiff_t position) { return std::exchange(long_slot(position), position); }

  Match match_with(ptrdiff_t earlier, ptrdiff_t position) const {
    return source_.matches(earlier, position) ? source_.match(earlier, position) : Match{};
  }

  Match find_match(ptrdiff_t position) {
    if (const Match match = match_with(enter_long(position), position); match.length > 0) return match;
    const Match match = match_with(enter_short(position), position);
    if (match.length == 0 || position == source_.last_match_start()) return match;
    const Match later = match_with(long_slot(position + 1), position + 1);
    if (later.length <= match.length) return match;
    enter_long(later.start);
    return later;
  }

  void enter_both_ends(Match match) {
    enter_long(match.start + 1);
    enter_long(match.start + 2);
    enter_short(match.start + 1);
    const ptrdiff_t end = match.end();
    if (end > source_.last_match_start()) return;
    if (end > 5) enter_long(end - 5);
    enter_long(end - 3);
    enter_long(end - 2);
    enter_short(end - 2);
    enter_short(end - 1);
  }

  const Source source_;
  SequenceWriter& writer_;
  std::vector<int32_t> short_ = std::vector<int32_t>(size_t{1} << HASH_BITS, NOWHERE);
  std::vector<int32_t> long_ = short_;
};

/// Holds a match back while a longer one overlaps its end, and weighs up to three such matches at a time.
class ChainParser {
 public:
  ChainParser(Source source, HashChain& chain, SequenceWriter& writer)
      : source_(source), chain_(chain), writer_(writer) {}

  void parse() {
    for (ptrdiff_t position = 0; position <= source_.last_match_start();) {
      first_ = original_ = chain_.find_longer_match(position);
      while (first_.length > 0) find_second();
      position = std::max(position + 1, writer_.anchor());
    }
  }

 private:
  /// The longest match whose length fits in its token.
  static constexpr ptrdiff_t CHEAP_LENGTH = MIN_MATCH + LONG_COUNT - 1;

  /// A match that gains fewer bytes than this on the next is not worth a sequence.
  static constexpr ptrdiff_t MIN_GAIN = 3;

  /// A longer match through the last `overlap` bytes of `match`.
  Match find_wider(Match match, ptrdiff_t overlap) {
    if (match.end() > source_.last_match_start()) return {};
    return chain_.find_wider_match(match.end() - overlap, match.start, match.length);
  }

  /// Writes as much of the first match as lies before `next`, and leaves none in hand.
  void write_first(ptrdiff_t next) {
    first_.length = std::min(first_.length, next - first_.start);
    if (first_.length >= MIN_MATCH) writer_.write(first_);
    first_ = {};
  }

  void find_second() {
    const Match second = find_wider(first_, 2);
    if (second.length == 0) return write_first(first_.end());
    if (original_.start < first_.start && second.start < first_.start + original_.length) first_ = original_;
    if (second.start - first_.start < MIN_GAIN) {
      first_ = second;
    } else {
      find_third(second);
    }
  }

  void find_third(Match second) {
    while (true) {
      const ptrdiff_t cheap_end = first_.start + std::min(first_.length, CHEAP_LENGTH);
      second = second.from(std::max(second.start, std::min(cheap_end, second.end() - MIN_MATCH)));
      const Match third = find_wider(second, 3);
      if (third.length == 0) {
        write_first(second.start);
        return writer_.write(second);
      }
      if (third.start >= first_.end() + MIN_GAIN) {
        write_first(second.start);
        first_ = second;
      } else if (third.start >= first_.end()) {
        // The third match squeezes the second out, unless a still longer one takes its place.
        second = second.from(std::max(second.start, first_.end()));
        original_ = second.length >= MIN_MATCH ? second : third;
        writer_.write(std::exchange(first_, third));
        return;
      }
      second = third;
    }
  }

  const Source source_;
  HashChain& chain_;
  SequenceWriter& writer_;
  Match first_;     ///< the earliest match that is not written yet
  Match original_;  ///< a match that `first_` displaced, to return to if `first_` is itself cut short
};

struct Level {
  int attempts;
  ptrdiff_t target_length = 0;  ///< 0 without optimal parsing
};

constexpr int FIRST_CHAIN_LEVEL = 3;
constexpr int MAX_LEVEL = 12;
constexpr std::array<Level, MAX_LEVEL - FIRST_CHAIN_LEVEL + 1> CHAIN_LEVELS = {
    {{4}, {8}, {16}, {32}, {64}, {128}, {256}, {96, 64}, {512, 128}, {16384, 4096}}};

void parse_at_level(Source source, int level, SequenceWriter& writer) {
  if (level < FIRST_CHAIN_LEVEL) return TwoTableParser(source, writer).parse();
  const auto [attempts, target_length] = CHAIN_LEVELS[static_cast<size_t>(level - FIRST_CHAIN_LEVEL)];
  const bool optimal = target_length > 0;
  HashChain chain(source, {.attempts = attempts, .skip_runs = optimal || attempts > 128, .swap_chains = optimal});
  if (optimal) return parse_optimally(source, chain, target_length, level == MAX_LEVEL, writer);
  ChainParser(source, chain, writer).parse();
}

}  // namespace
}  // namespace lz4

CodecResult<ByteBuffer> lz4hc_compress(Bytes bytes, int level) {
  return lz4::encode_block(bytes, [&](lz4::Source source, lz4::SequenceWriter& writer) {
    lz4::parse_at_level(source, std::min(level, lz4::MAX_LEVEL), writer);
  });
}

}  // namespace zop
