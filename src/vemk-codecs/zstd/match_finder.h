// Match finders. All of them try the repeat offset and then the `depth` latest earlier positions whose first four
// bytes have the same hash, and keep the first of the longest matches. They differ in how they remember positions:
//
//     SlotFinder     depth 1: one position for each hash, and only those at which a search or a match's end fell
//     BucketFinder   small depths: the latest positions of a hash lie side by side
//     ChainFinder    any depth: each position links to the one before it
//
// An unused table entry reads as position 0, which needs no special case: it is a candidate like any other.
// Searches move only forward, and stay more than `SEARCH_MARGIN` bytes before the end of their block.
#pragma once

#include <algorithm>
#include <array>

#include "platform/arithmetic.h"
#include "platform/byte_buffer.h"
#include "platform/match.h"
#include "vemk-codecs/zstd/levels.h"

namespace zop::zstd {

inline constexpr size_t SEARCH_MARGIN = 8;

struct Match {
  uint32_t length;
  uint32_t offset;
};

/// A table of zeros whose pages are touched only when they are used.
template <class Entry>
class LazyTable {
 public:
  explicit LazyTable(unsigned log_size) : bytes_(ByteBuffer::zeroed(sizeof(Entry) << log_size)) {}

  Entry* data() { return reinterpret_cast<Entry*>(bytes_.data()); }
  Entry& operator[](size_t i) { return data()[i]; }

 private:
  ByteBuffer bytes_;
};

inline uint32_t hash_at(const uint8_t* bytes, unsigned hash_log) {
  return (load_le<uint32_t>(bytes) * 0x9E3779B1U) >> (32 - hash_log);
}

/// The search for the best match at one position.
class Search {
 public:
  Search(const uint8_t* content, size_t position, size_t end, uint32_t repeat, const LevelParams& params)
      : here_(content + position),
        end_(content + end),
        position_(position),
        reach_(std::min(position, params.window_size())),
        enough_(std::min<size_t>(params.nice_length, end - position)) {
    try_offset(repeat);
  }

  Match best() const { return best_; }

  /// False when no further candidate, being an earlier one, is worth trying.
  bool try_candidate(size_t candidate) { return try_offset(position_ - candidate); }

 private:
  bool try_offset(size_t offset) {
    if (offset - 1 >= reach_ || best_.length >= enough_) return false;
    const uint8_t* const earlier = here_ - offset;
    // A longer match must agree on the four bytes that end one past the best so far.
    const size_t probe = saturating_sub(best_.length, 3U);
    if (load_le<uint32_t>(earlier + probe) != load_le<uint32_t>(here_ + probe)) return true;
    const auto length = static_cast<uint32_t>(match_length(earlier, here_, end_));
    if (length > best_.length) best_ = {length, static_cast<uint32_t>(offset)};
    return true;
  }

  const uint8_t* here_;
  const uint8_t* end_;
  size_t position_;
  size_t reach_;
  size_t enough_;
  Match best_{};
};

/// The first position of a match that must be remembered. The hashes inside a match come round again after every
/// `offset` bytes, so all but the last `depth` rounds would be pushed out of reach anyway.
inline size_t first_lasting_position(size_t position, Match match, size_t depth) {
  return position + saturating_sub<size_t>(match.length, 3 + depth * match.offset);
}

class SlotFinder {
 public:
  /// The parser lengthens its stride by one for every 2^STRIDE_SHIFT bytes without a match.
  static constexpr unsigned STRIDE_SHIFT = 6;

  SlotFinder(Bytes content, const LevelParams& params)
      : content_(content.data()), params_(params), slots_(params.hash_log) {}

  Match find(size_t position, size_t end, uint32_t repeat) {
    Search search(content_, position, end, repeat, params_);
    search.try_candidate(std::exchange(slots_[hash_at(content_ + position, params_.hash_log)], position));
    cursor_ = position + 1;
    return search.best();
  }

  /// Takes note of a match that was used; no position from `limit` on is searched in this block.
  void pass_match(size_t position, Match match, size_t limit) {
    cursor_ = position + match.length - 2;
    insert_until(std::min(position + match.length, limit));
  }

  /// Takes note of a run of one byte that was not searched.
  void pass_run(size_t position, uint32_t length) {
    insert_until(position);
    cursor_ = first_lasting_position(position, {length, 1}, 1);
    insert_until(position + length);
  }

 private:
  void insert_until(size_t target) {
    for (; cursor_ < target; ++cursor_) slots_[hash_at(content_ + cursor_, params_.hash_log)] = cursor_;
  }

  const uint8_t* content_;
  LevelParams params_;
  LazyTable<uint32_t> slots_;
  size_t cursor_ = 0;  ///< the first position not yet inserted or passed over
};

/// Every position is inserted, whatever the parser does. That is done a batch ahead of the searches, in a loop whose
/// cache misses overlap, and what each position found in its bucket is kept for its search.
template <size_t DEPTH>
class BucketFinder {
 public:
  static constexpr unsigned STRIDE_SHIFT = 8;

  BucketFinder(Bytes content, const LevelParams& params)
      : content_(content), params_(params), buckets_(params.hash_log) {}

  [[gnu::always_inline]] Match find(size_t position, size_t end, uint32_t repeat) {
    if (position >= cursor_) [[unlikely]]
      insert_until(position + BATCH_SIZE);
    const Bucket& candidates = found_[position % BATCH_SIZE];
    const Match match = compare_words(position, candidates, repeat);
    if (match.length < 8 && match.offset - 1 < params_.window_size()) [[likely]]
      return match;
    Search search(content_.data(), position, end, repeat, params_);
    for (const uint32_t candidate : candidates) search.try_candidate(candidate);
    return search.best();
  }

  void pass_match(size_t position, Match match, size_t) {
    cursor_ = std::max(cursor_, first_lasting_position(position, match, DEPTH));
  }

  void pass_run(size_t position, uint32_t length) {
    insert_until(position);
    pass_match(position, {length, 1}, position + length);
  }

 private:
  using Bucket = std::array<uint32_t, DEPTH>;
  static constexpr size_t BATCH_SIZE = 256;

  /// The best match by its first eight bytes, at whatever offset. Which candidate wins cannot be predicted, so each
  /// gets a rank without a branch: the top bits of the bytes that match, and below them its place in the order.
  Match compare_words(size_t position, const Bucket& candidates, uint32_t repeat) const {
    std::array<uint32_t, DEPTH + 1> starts;
    const uint64_t word = load_le<uint64_t>(&content_[position]);
    uint64_t best = 0;
    for (size_t place = 0; place <= DEPTH; ++place) {
      starts[place] = place == DEPTH ? position - std::min<size_t>(repeat, position) : candidates[DEPTH - 1 - place];
      const uint64_t difference = load_le<uint64_t>(&content_[starts[place]]) ^ word;
      best = std::max(best, ((difference - 1) & ~difference & 0x8080808080808080) | place);
    }
    return {static_cast<uint32_t>(std::bit_width(best) / 8), static_cast<uint32_t>(position - starts[best % 8])};
  }

  void insert_until(size_t target) {
    target = std::min(target, saturating_sub(content_.size(), 3));
    const uint8_t* const content = content_.data();
    const unsigned hash_log = params_.hash_log;
    Bucket* const buckets = buckets_.data();
    for (size_t position = cursor_; position < target; ++position) {
      Bucket& bucket = buckets[hash_at(content + position, hash_log)];
      const Bucket before = bucket;
      found_[position % BATCH_SIZE] = before;
      Bucket after{static_cast<uint32_t>(position)};
      for (size_t i = 1; i < DEPTH; ++i) after[i] = before[i - 1];
      bucket = after;
    }
    cursor_ = std::max(cursor_, target);
  }

  Bytes content_;
  LevelParams params_;
  LazyTable<Bucket> buckets_;
  std::array<Bucket, BATCH_SIZE> found_;
  size_t cursor_ = 0;
};

class ChainFinder {
 public:
  static constexpr unsigned STRIDE_SHIFT = 8;

  ChainFinder(Bytes content, const LevelParams& params)
      : content_(content.data()), params_(params), heads_(params.hash_log), links_(params.window_log) {}

  Match find(size_t position, size_t end, uint32_t repeat) {
    insert_until(position);
    Search search(content_, position, end, repeat, params_);
    uint32_t candidate = heads_[hash_at(content_ + position, params_.hash_log)];
    for (uint32_t left = params_.depth; left > 0 && search.try_candidate(candidate) && candidate > 0; --left) {
      candidate = link(candidate);
    }
    return search.best();
  }

  void pass_match(size_t position, Match match, size_t) {
    cursor_ = std::max(cursor_, first_lasting_position(position, match, params_.depth));
  }

  void pass_run(size_t position, uint32_t length) {
    insert_until(position);
    pass_match(position, {length, 1}, position + length);
  }

 private:
  uint32_t& link(size_t position) { return links_[position & (params_.window_size() - 1)]; }

  void insert_until(size_t target) {
    for (; cursor_ < target; ++cursor_) {
      link(cursor_) = std::exchange(heads_[hash_at(content_ + cursor_, params_.hash_log)], cursor_);
    }
  }

  const uint8_t* content_;
  LevelParams params_;
  LazyTable<uint32_t> heads_;
  LazyTable<uint32_t> links_;
  size_t cursor_ = 0;
};

}  // namespace zop::zstd
