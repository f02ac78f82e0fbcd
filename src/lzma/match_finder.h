// Hash tables give the latest position that starts with the same two, three or four bytes. The positions that share a
// four-byte hash form a binary search tree, ordered by the bytes that follow them, with the latest at its root: one
// walk down finds the matches of a new position and splits the tree into that position's two subtrees.
//
// The tables hold positions counted from 1, so that untouched memory reads as "none".
#pragma once

#include "lzma/params.h"
#include "platform/byte_buffer.h"

namespace zop::lzma {

struct Match {
  uint32_t length;
  uint32_t distance;
};

class MatchFinder {
 public:
  /// `input` holds at most `MAX_INPUT_SIZE` bytes and outlives the finder.
  MatchFinder(Bytes input, const LzmaParams& params);

  /// The index of the next byte to be searched or skipped.
  size_t position() const { return position_; }

  /// Searches at the position and moves past it.
  void find_matches();

  /// What the last search found, in strictly rising lengths of up to `nice_len`.
  std::span<const Match> matches() const { return {matches_.data(), match_count_}; }

  /// Moves past `count` positions, which later searches can still find.
  void skip(size_t count);

 private:
  /// The subtrees of a position: those whose bytes sort below its own, and those above.
  struct Node {
    uint32_t below;
    uint32_t above;
  };

  /// The latest positions with the hashes of the next two, three and four bytes.
  struct Candidates {
    uint32_t two;
    uint32_t three;
    uint32_t four;
  };

  uint32_t length_limit() const {
    return static_cast<uint32_t>(std::min<size_t>(input_.size() - position_, nice_len_));
  }
  uint32_t distance_to(uint32_t candidate) const { return position_ + 1 - candidate; }
  bool in_reach(uint32_t candidate) const { return candidate != 0 && distance_to(candidate) < node_count_; }

  Candidates exchange_heads();
  uint32_t find_short_matches(Candidates candidates, uint32_t limit);
  void insert(uint32_t root, uint32_t limit, uint32_t best);
  void advance();

  Bytes input_;
  uint32_t nice_len_;
  uint32_t cut_value_;
  uint32_t hash_mask_;
  uint32_t node_count_;  ///< one more than the largest distance
  ByteBuffer heads_;
  ByteBuffer nodes_;  ///< a ring

  uint32_t position_ = 0;
  uint32_t node_index_ = 0;  ///< the place of the position in the ring
  std::array<Match, MAX_MATCH> matches_{};
  size_t match_count_ = 0;
};

}  // namespace zop::lzma
