#include "lzma/match_finder.h"

#include "platform/match.h"

namespace zop::lzma {
namespace {

constexpr uint32_t HASHED_BYTES = 4;
constexpr uint32_t TWO_BYTE_HEADS = 1 << 10;
constexpr uint32_t THREE_BYTE_HEADS = 1 << 16;
constexpr uint32_t SHORT_HEADS = TWO_BYTE_HEADS + THREE_BYTE_HEADS;

/// How many positions ahead the head of a tree is fetched into the cache.
constexpr uint32_t PREFETCH_DISTANCE = 4;

/// About one head for every two positions of the dictionary, and for every four in a large one.
uint32_t hash_mask_for(uint32_t dict_size) {
  const int width = std::bit_width(dict_size - 1);
  return (1U << std::max(16, width - (width > 25 ? 2 : 1))) - 1;
}

/// Spreads a byte over a word, the way CRC-32 does.
constexpr auto SCRAMBLED = [] {
  std::array<uint32_t, 256> words{};
  for (uint32_t byte = 0; byte < words.size(); ++byte) {
    uint32_t word = byte;
    for (int bit = 0; bit < 8; ++bit) word = (word >> 1) ^ (word & 1 ? 0xEDB88320 : 0);
    words[byte] = word;
  }
  return words;
}();

/// The second and third byte enter the hashes whole, so a candidate that shares the first byte shares those too.
struct Hashes {
  explicit Hashes(const uint8_t* bytes)
      : two(SCRAMBLED[bytes[0]] ^ bytes[1]), three(two ^ (bytes[2] << 8)), four(three ^ (SCRAMBLED[bytes[3]] << 5)) {}

  uint32_t two;
  uint32_t three;
  uint32_t four;
};

}  // namespace

MatchFinder::MatchFinder(Bytes input, const LzmaParams& params)
    : input_(input),
      nice_len_(params.nice_len),
      cut_value_(params.cut_value),
      hash_mask_(hash_mask_for(params.dict_size)),
      node_count_(static_cast<uint32_t>(std::min<size_t>(params.dict_size, input.size())) + 1),
      heads_(ByteBuffer::zeroed((size_t{SHORT_HEADS} + hash_mask_ + 1) * sizeof(uint32_t))),
      nodes_(ByteBuffer::zeroed(node_count_ * sizeof(Node))) {}

void MatchFinder::find_matches() {
  match_count_ = 0;
  if (const uint32_t limit = length_limit(); limit >= HASHED_BYTES) {
    const Candidates candidates = exchange_heads();
    insert(candidates.four, limit, find_short_matches(candidates, limit));
  }
  advance();
}

void MatchFinder::skip(size_t count) {
  for (; count > 0; --count) {
    if (const uint32_t limit = length_limit(); limit >= HASHED_BYTES) insert(exchange_heads().four, limit, limit);
    advance();
  }
}

/// Makes the position the latest one with its hashes, and gives those that were.
inline MatchFinder::Candidates MatchFinder::exchange_heads() {
  auto* const heads = reinterpret_cast<uint32_t*>(heads_.data());
  const uint8_t* const here = input_.data() + position_;
  if (input_.size() - position_ >= PREFETCH_DISTANCE + HASHED_BYTES) {
    __builtin_prefetch(&heads[SHORT_HEADS + (Hashes(here + PREFETCH_DISTANCE).four & hash_mask_)]);
  }
  const Hashes hashes(here);
  const uint32_t latest = position_ + 1;
  return {
      .two = std::exchange(heads[hashes.two % TWO_BYTE_HEADS], latest),
      .three = std::exchange(heads[TWO_BYTE_HEADS + hashes.three % THREE_BYTE_HEADS], latest),
      .four = std::exchange(heads[SHORT_HEADS + (hashes.four & hash_mask_)], latest),
  };
}

/// Lists the nearest matches of two and of three or more bytes; gives the length that the tree has to beat.
inline uint32_t MatchFinder::find_short_matches(Candidates candidates, uint32_t limit) {
  const uint8_t* const here = input_.data() + position_;
  const auto starts_alike = [&](uint32_t candidate) { return in_reach(candidate) && input_[candidate - 1] == *here; };
  const auto list_whole = [&](uint32_t candidate) {
    const auto length = static_cast<uint32_t>(match_length(&input_[candidate - 1], here, here + limit));
    matches_[match_count_++] = {length, distance_to(candidate)};
    return length;
  };
  if (starts_alike(candidates.two)) {
    if (const uint32_t length = list_whole(candidates.two); length > 2) return length;
  }
  return starts_alike(candidates.three) ? list_whole(candidates.three) : HASHED_BYTES - 1;
}

/// Makes the position the root of the tree at `root`, and lists the candidates on the way that are longer than `best`.
inline void MatchFinder::insert(uint32_t root, uint32_t limit, uint32_t best) {
  auto* const nodes = reinterpret_cast<Node*>(nodes_.data());
  const uint8_t* const here = input_.data() + position_;

  // Where the next candidate on each side is to hang, and how many bytes the last one there shared. All that lies
  // between the two shares at least the smaller number.
  uint32_t* below = &nodes[node_index_].below;
  uint32_t* above = &nodes[node_index_].above;
  uint32_t shared_below = 0;
  uint32_t shared_above = 0;

  uint32_t candidate = root;
  for (uint32_t visits = cut_value_; visits > 0 && in_reach(candidate); --visits) {
    const uint32_t distance = distance_to(candidate);
    Node& node = nodes[node_index_ - distance + (distance > node_index_ ? node_count_ : 0)];
    const uint8_t* const there = here - distance;
    uint32_t length = std::min(shared_below, shared_above);
    length += match_length(there + length, here + length, here + limit);
    if (length > best) {
      best = length;
      matches_[match_count_++] = {length, distance};
    }
    if (length == limit) {
      *below = node.below;
      *above = node.above;
      return;
    }
    if (there[length] < here[length]) {
      *below = candidate;
      below = &node.above;
      shared_below = length;
      candidate = node.above;
    } else {
      *above = candidate;
      above = &node.below;
      shared_above = length;
      candidate = node.below;
    }
  }
  *below = 0;
  *above = 0;
}

inline void MatchFinder::advance() {
  ++position_;
  if (++node_index_ == node_count_) node_index_ = 0;
}

}  // namespace zop::lzma
