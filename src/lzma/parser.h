// The optimal parser: a shortest-path search through a window of the input. Entry i stands for the position i bytes
// into the window and holds the cheapest known way to get there. Visiting an entry offers the entries after it every
// symbol that can start there; an offer must be strictly cheaper to be taken. The window ends where no symbol reaches
// across, at a match of the nice length, or when it is nearly full.
#pragma once

#include "lzma/match_finder.h"
#include "lzma/prices.h"

namespace zop::lzma {

/// One symbol to code.
struct Decision {
  static constexpr uint32_t LITERAL_CODE = UINT32_MAX;

  uint32_t length;
  uint32_t code;  ///< `LITERAL_CODE`, the index of a rep, or `REP_COUNT` plus the offset of a match

  static constexpr Decision literal() { return {1, LITERAL_CODE}; }
  static constexpr Decision short_rep() { return {1, 0}; }
  static constexpr Decision rep(uint32_t index, uint32_t length) { return {length, index}; }
  static constexpr Decision match(uint32_t distance, uint32_t length) { return {length, REP_COUNT + distance - 1}; }

  bool is_literal() const { return code == LITERAL_CODE; }
  bool is_rep() const { return code < REP_COUNT; }
  uint32_t distance() const { return code - REP_COUNT + 1; }

  void apply_to(History& history) const {
    if (length == 1) return is_literal() ? history.add_literal() : history.add_short_rep();
    return is_rep() ? history.add_rep(code) : history.add_match(distance());
  }
};

class Parser {
 public:
  static constexpr uint32_t WINDOW_SIZE = 2048;

  Parser(Bytes input, const LzmaParams& params, const Prices& prices);

  /// Chooses the symbols for the bytes from `position`, which is where those of the last call ended.
  std::span<const Decision> parse(size_t position, const History& history);

  /// Whether the last call stopped before a long match, which the next one will take.
  bool has_match_waiting(size_t position) const { return finder_.position() > position; }

 private:
  static constexpr Price UNREACHED = 1 << 30;

  /// The last step of a path: `first` alone, or `first`, a literal and a rep0, which pays in data where single bytes
  /// change. That longer step may also begin with its literal, and `first` then has no length.
  struct Step {
    Decision first;
    uint32_t rep0_length = 0;

    uint32_t length() const { return first.length + (rep0_length > 0 ? 1 + rep0_length : 0); }
  };

  struct Entry {
    Price price = UNREACHED;
    Step step;
    History history;  ///< after the step; set when the entry is visited
  };

  /// The entry that is being visited.
  struct Origin {
    uint32_t index;
    size_t position;
    const uint8_t* bytes;
    Price price;
    History history;
    uint32_t max_length;  ///< of one symbol
    uint32_t max_step;    ///< of a step of several symbols
  };

  std::optional<Decision> find_long_copy(const Origin& start);
  void visit_start(const Origin& start);
  uint32_t search_window();
  const History& arrive(uint32_t index);
  void visit(uint32_t index);
  uint32_t cheapest_from(uint32_t index) const;
  std::span<const Decision> trace_back(uint32_t end);

  bool offer(uint32_t index, Price price, Step step);
  void offer_single_bytes(const Origin& from);
  uint32_t offer_reps(const Origin& from);
  void offer_matches(const Origin& from, uint32_t shortest);
  uint32_t rep0_length_after(const Origin& from, uint32_t skipped, uint32_t distance) const;
  void offer_literal_and_rep0(const Origin& from, Decision first, uint32_t distance, Price price);
  void offer_rep0(const Origin& from, Step step, State before_literal, Price price);

  Bytes input_;
  uint32_t nice_len_;
  const Prices& prices_;
  MatchFinder finder_;

  size_t start_ = 0;   ///< the position of entry 0
  uint32_t last_ = 0;  ///< the farthest entry that a symbol reaches
  std::vector<Entry> entries_;
  std::vector<Decision> decisions_;
};

}  // namespace zop::lzma
