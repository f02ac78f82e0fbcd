#include "lzma/parser.h"

#include "platform/match.h"

namespace zop::lzma {
namespace {

/// From this entry on, too few symbols would fit in the window to make a fair choice.
constexpr uint32_t LAST_VISIT = Parser::WINDOW_SIZE - 64;

/// How many of `bytes`, up to `limit`, repeat those `distance` back; 0 when they are too few for a match.
uint32_t copy_length(const uint8_t* bytes, uint32_t distance, uint32_t limit) {
  if (limit < MIN_MATCH || load_le<uint16_t>(bytes) != load_le<uint16_t>(bytes - distance)) return 0;
  return static_cast<uint32_t>(match_length(bytes - distance, bytes, bytes + limit));
}

}  // namespace

Parser::Parser(Bytes input, const LzmaParams& params, const Prices& prices)
    : input_(input),
      nice_len_(params.nice_len),
      prices_(prices),
      finder_(input, params),
      entries_(WINDOW_SIZE),
      decisions_(WINDOW_SIZE) {}

std::span<const Decision> Parser::parse(size_t position, const History& history) {
  const auto only = [&](Decision decision) { return std::span(&(decisions_[0] = decision), 1); };
  if (!has_match_waiting(position)) finder_.find_matches();
  const auto max_length = static_cast<uint32_t>(std::min<size_t>(input_.size() - position, MAX_MATCH));
  if (position == 0 || max_length < MIN_MATCH) return only(Decision::literal());

  const Origin start{
      .position = position, .bytes = &input_[position], .history = history, .max_length = max_length, .max_step = 0};
  if (const std::optional<Decision> copy = find_long_copy(start)) {
    finder_.skip(copy->length - 1);
    return only(*copy);
  }
  visit_start(start);
  const uint32_t end = search_window();
  for (uint32_t i = 1; i <= last_; ++i) entries_[i].price = UNREACHED;
  return trace_back(end);
}

/// The longest rep if it has the nice length, or else the longest match if that has.
inline std::optional<Decision> Parser::find_long_copy(const Origin& start) {
  Decision best = Decision::rep(0, 0);
  for (uint32_t index = 0; index < REP_COUNT && best.length < start.max_length; ++index) {
    const uint32_t length = copy_length(start.bytes, start.history.reps[index], start.max_length);
    if (length > best.length) best = Decision::rep(index, length);
  }
  if (best.length >= nice_len_) return best;
  if (finder_.matches().empty() || finder_.matches().back().length < nice_len_) return std::nullopt;
  const uint32_t distance = finder_.matches().back().distance;
  return Decision::match(distance, copy_length(start.bytes, distance, start.max_length));
}

inline void Parser::visit_start(const Origin& start) {
  start_ = start.position;
  last_ = 1;
  entries_[0].history = start.history;
  entries_[1].step = {Decision::literal()};
  const uint32_t shortest_match = offer_reps(start);
  offer_matches(start, shortest_match);

  const bool repeats = *start.bytes == *(start.bytes - start.history.reps[0]);
  if (last_ == 1 && !repeats) return;
  const State state = start.history.state;
  entries_[1].price = prices_.literal_kind(state, start_) + prices_.literal(input_.data(), start_, start.history);
  const bool has_rep0 = shortest_match > MIN_MATCH;
  if (repeats && !has_rep0) offer(1, prices_.short_rep(state, start_), {Decision::short_rep()});
}

/// Visits the entries in order, and gives the one at which the window ends.
inline uint32_t Parser::search_window() {
  for (uint32_t index = 1; index < last_; ++index) {
    if (index >= LAST_VISIT) {
      const uint32_t end = cheapest_from(index);
      finder_.skip(end - index);
      return end;
    }
    finder_.find_matches();
    if (!finder_.matches().empty() && finder_.matches().back().length >= nice_len_) return index;
    visit(index);
  }
  return last_;
}

/// Of equally cheap entries, the farthest.
uint32_t Parser::cheapest_from(uint32_t index) const {
  uint32_t best = index;
  for (uint32_t i = index + 1; i <= last_; ++i) {
    if (entries_[i].price <= entries_[best].price) best = i;
  }
  return best;
}

/// Works out the history at an entry whose path is settled.
inline const History& Parser::arrive(uint32_t index) {
  Entry& entry = entries_[index];
  History history = entries_[index - entry.step.length()].history;
  if (entry.step.first.length > 0) entry.step.first.apply_to(history);
  if (entry.step.rep0_length > 0) {
    history.add_literal();
    history.add_rep(0);
  }
  return entry.history = history;
}

inline void Parser::visit(uint32_t index) {
  const size_t position = start_ + index;
  const auto room = static_cast<uint32_t>(std::min<size_t>(input_.size() - position, WINDOW_SIZE - 1 - index));
  const Origin from{
      .index = index,
      .position = position,
      .bytes = &input_[position],
      .price = entries_[index].price,
      .history = arrive(index),
      .max_length = std::min(room, nice_len_),
      .max_step = room,
  };
  offer_single_bytes(from);
  offer_matches(from, offer_reps(from));
}

inline bool Parser::offer(uint32_t index, Price price, Step step) {
  Entry& entry = entries_[index];
  if (price >= entry.price) return false;
  entry.price = price;
  entry.step = step;
  return true;
}

/// Offers a literal, a short rep, and a literal that a rep0 follows, each only where it stands a chance.
inline void Parser::offer_single_bytes(const Origin& from) {
  const State state = from.history.state;
  const uint32_t distance = from.history.reps[0];
  const bool repeats = *from.bytes == *(from.bytes - distance);
  const Entry& next = entries_[from.index + 1];

  Price price = from.price + prices_.literal_kind(state, from.position);
  if (price <= next.price && !(repeats && next.price < UNREACHED)) {
    price += prices_.literal(input_.data(), from.position, from.history);
    if (!offer(from.index + 1, price, {Decision::literal()}) && !repeats) {
      const uint32_t rep0_length = rep0_length_after(from, 1, distance);
      if (rep0_length > 0) offer_rep0(from, {.rep0_length = rep0_length}, state, price);
    }
  }
  if (repeats && state.follows_literal()) {
    const bool rep0_covers_it = next.step.first.code == 0 && next.step.length() > 1;
    if (rep0_covers_it) return;
    offer(from.index + 1, from.price + prices_.short_rep(state, from.position), {Decision::short_rep()});
  }
}

/// Gives the length from which a match is worth an offer: what rep0 covers, it covers more cheaply.
inline uint32_t Parser::offer_reps(const Origin& from) {
  const LengthPrices& lengths = prices_.rep_lengths(from.position);
  uint32_t shortest_match = MIN_MATCH;
  for (uint32_t index = 0; index < REP_COUNT; ++index) {
    const uint32_t distance = from.history.reps[index];
    const uint32_t longest = copy_length(from.bytes, distance, from.max_length);
    if (longest == 0) continue;
    if (index == 0) shortest_match = longest + 1;
    last_ = std::max(last_, from.index + longest);
    const Price base = from.price + prices_.rep_kind(from.history.state, from.position, index);
    for (uint32_t length = MIN_MATCH; length <= longest; ++length) {
      offer(from.index + length, base + lengths[length], {Decision::rep(index, length)});
    }
    offer_literal_and_rep0(from, Decision::rep(index, longest), distance, base + lengths[longest]);
  }
  return shortest_match;
}

/// Offers each length from `shortest` on at the first of the listed matches that has it.
inline void Parser::offer_matches(const Origin& from, uint32_t shortest) {
  const LengthPrices& lengths = prices_.match_lengths(from.position);
  const Price base = from.price + prices_.match_kind(from.history.state, from.position);
  uint32_t length = shortest;
  for (const Match match : finder_.matches()) {
    const uint32_t longest = std::min(match.length, from.max_length);
    if (longest < length) continue;
    last_ = std::max(last_, from.index + longest);
    Price price = 0;
    for (; length <= longest; ++length) {
      price = base + lengths[length] + prices_.distance(match.distance, length);
      offer(from.index + length, price, {Decision::match(match.distance, length)});
    }
    offer_literal_and_rep0(from, Decision::match(match.distance, longest), match.distance, price);
  }
}

/// The length of a copy from `distance` back that starts `skipped` bytes after the origin, or 0.
inline uint32_t Parser::rep0_length_after(const Origin& from, uint32_t skipped, uint32_t distance) const {
  if (from.max_step <= skipped) return 0;
  return copy_length(from.bytes + skipped, distance, std::min(from.max_step - skipped, nice_len_));
}

/// Offers to go on after `first`, which brings the path to `price`, if the copy resumes after one different byte.
inline void Parser::offer_literal_and_rep0(const Origin& from, Decision first, uint32_t distance, Price price) {
  const uint32_t rep0_length = rep0_length_after(from, first.length + 1, distance);
  if (rep0_length == 0) return;
  History history = from.history;
  first.apply_to(history);
  const size_t position = from.position + first.length;
  price += prices_.literal_kind(history.state, position) + prices_.literal(input_.data(), position, history);
  offer_rep0(from, {first, rep0_length}, history.state, price);
}

/// Offers a step that ends in a literal and a rep0; `price` is that of the path up to the rep0.
inline void Parser::offer_rep0(const Origin& from, Step step, State before_literal, Price price) {
  const size_t position = from.position + step.first.length + 1;
  price += prices_.rep_kind(before_literal.after_literal(), position, 0);
  price += prices_.rep_lengths(position)[step.rep0_length];
  const uint32_t index = from.index + step.length();
  last_ = std::max(last_, index);
  offer(index, price, step);
}

/// The symbols of the cheapest path to `end`, in order.
inline std::span<const Decision> Parser::trace_back(uint32_t end) {
  auto first = decisions_.end();
  for (uint32_t index = end; index > 0; index -= entries_[index].step.length()) {
    const Step& step = entries_[index].step;
    if (step.rep0_length > 0) {
      *--first = Decision::rep(0, step.rep0_length);
      *--first = Decision::literal();
    }
    if (step.first.length > 0) *--first = step.first;
  }
  return {first, decisions_.end()};
}

}  // namespace zop::lzma
