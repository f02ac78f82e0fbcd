#include "vemk-codecs/deflate/compress.h"

#include <memory>

#include "platform/arithmetic.h"
#include "platform/match.h"
#include "vemk-codecs/deflate/block_writer.h"
#include "vemk-codecs/parallel.h"

namespace zop {
namespace deflate {
namespace {

struct DeflateLevel {
  size_t max_chain;     ///< how many candidates a search examines
  size_t max_lazy;      ///< a shorter match is given up if the next position has a longer one
  size_t nice_length;   ///< a match this long ends the search
  size_t good_length;   ///< with a match this long in hand, the next position gets a quarter of the effort
  unsigned skip_shift;  ///< every 2^skip_shift literals in a row, one more position is skipped; 0 for never
};

constexpr std::array<DeflateLevel, 9> LEVELS = {{
    {4, 0, 8, 4, 5},
    {8, 0, 16, 4, 5},
    {16, 0, 32, 4, 6},
    {16, 4, 16, 4, 6},
    {32, 16, 32, 8, 7},
    {128, 16, 128, 8, 7},
    {256, 32, 128, 8, 8},
    {1024, 128, 258, 32, 0},
    {4096, 258, 258, 32, 0},
}};

struct Match {
  size_t length = 0;
  size_t distance = 0;
};

/// Finds the matches of one chunk through chains of the positions whose next four bytes have the same hash.
class Deflater {
 public:
  Deflater(Bytes data, const DeflateLevel& level, size_t min_match, BlockWriter& writer)
      : data_(data.data()),
        end_(data.size()),
        hashable_end_(saturating_sub(end_, HASHED_BYTES - 1)),
        level_(level),
        min_match_(std::max(min_match, MIN_MATCH)),
        writer_(writer) {
    head_.fill(-1);
  }

  void write_blocks(bool final) {
    size_t position = 0;
    do {
      const size_t block_start = position;
      while (position < end_ && !writer_.full()) position = parse_at(skip_literals(position));
      writer_.flush_block({data_ + block_start, data_ + position}, final && position == end_);
    } while (position < end_);
  }

 private:
  static constexpr size_t HASHED_BYTES = 4;
  static constexpr unsigned HASH_BITS = 16;
  static constexpr size_t MAX_STEP = BlockWriter::SPARE_SYMBOLS;

  uint32_t word_at(size_t position) const { return load_le<uint32_t>(data_ + position); }
  size_t hash_at(size_t position) const { return hash_word(word_at(position), HASH_BITS); }

  void enter(size_t from, size_t to) {
    for (to = std::min(to, hashable_end_); from < to; ++from) {
      chain_[from % WINDOW_BYTES] = std::exchange(head_[hash_at(from)], static_cast<int32_t>(from));
    }
  }

  /// The nearest of the longest matches at `position` among `budget` candidates, if it is longer than `to_beat`.
  Match longest_match(size_t position, size_t to_beat, size_t budget) const {
    const size_t max_length = std::min(end_ - position, MAX_MATCH);
    if (to_beat >= max_length) return {};
    const size_t enough = std::min(level_.nice_length, max_length);
    const auto oldest = static_cast<int64_t>(saturating_sub(position, WINDOW_BYTES));
    Match best;
    // A better match must agree in the four bytes that end just past the one to beat.
    size_t probe = to_beat + 1 - HASHED_BYTES;
    uint32_t wanted = word_at(position + probe);
    for (int64_t link = head_[hash_at(position)]; link >= oldest && budget > 0; --budget) {
      const auto candidate = static_cast<size_t>(link);
      link = chain_[candidate % WINDOW_BYTES];
      if (word_at(candidate + probe) != wanted) continue;
      const size_t length = match_length(data_ + candidate, data_ + position, data_ + position + max_length);
      if (length < probe + HASHED_BYTES) continue;
      best = {length, position - candidate};
      if (length >= enough) break;
      probe = length + 1 - HASHED_BYTES;
      wanted = word_at(position + probe);
    }
    return best;
  }

  /// The longer there has been no match, the more bytes pass without a search. Gives the position to search next.
  size_t skip_literals(size_t position) {
    const size_t step = level_.skip_shift == 0 ? 0 : (position - last_match_end_) >> level_.skip_shift;
    if (step <= 1) return position;
    const size_t stop = std::min(position + std::min(step, MAX_STEP), end_) - 1;
    for (; position < stop; ++position) writer_.add_literal(data_[position]);
    return position;
  }

  /// Adds a literal, a match, or a literal and the better match after it. Gives the position after them.
  size_t parse_at(size_t position) {
    // Words that differ only in their last byte never share a hash, so no chain holds a match of just three bytes.
    Match match = longest_match(position, HASHED_BYTES - 1, level_.max_chain);
    const size_t next = position + 1;
    enter(position, next);
    if (match.length < min_match_) {
      writer_.add_literal(data_[position]);
      return next;
    }
    if (match.length < level_.max_lazy) {
      const size_t budget = match.length >= level_.good_length ? level_.max_chain / 4 : level_.max_chain;
      if (const Match later = longest_match(next, match.length, budget); later.length > 0) {
        writer_.add_literal(data_[position++]);
        match = later;
      }
    }
    writer_.add_match(match.length, match.distance);
    last_match_end_ = position + match.length;
    enter(next, last_match_end_);
    return last_match_end_;
  }

  const uint8_t* const data_;
  const size_t end_;
  const size_t hashable_end_;
  const DeflateLevel level_;
  const size_t min_match_;
  BlockWriter& writer_;
  size_t last_match_end_ = 0;
  // A negative position ends a chain, so matches cease 2 GiB into a chunk.
  std::array<int32_t, size_t{1} << HASH_BITS> head_;
  std::array<int32_t, WINDOW_BYTES> chain_;
};

size_t effective_chunk_size(size_t asked, size_t input_size) {
  return asked == 0 ? std::clamp(input_size / 16, MIB, 4 * MIB) : std::max(asked, 64 * KIB);
}

}  // namespace
}  // namespace deflate

void deflate_chunk(Bytes bytes, int level, bool final, ByteBuffer& output, size_t min_match) {
  uint8_t* const start = output.prepare(deflate::BlockWriter::output_bound(bytes.size()));
  const auto writer = std::make_unique<deflate::BlockWriter>(start);
  if (level < 1) {
    writer->write_stored_blocks(bytes, final);
  } else {
    const auto& row = deflate::LEVELS[std::min(static_cast<size_t>(level), deflate::LEVELS.size()) - 1];
    std::make_unique<deflate::Deflater>(bytes, row, min_match, *writer)->write_blocks(final);
  }
  if (!final) writer->write_stored_blocks({}, false);
  output.commit(static_cast<size_t>(writer->finish() - start));
}

void parallel_deflate(Bytes bytes, const DeflateOptions& options, ByteBuffer& output) {
  const size_t chunk_size = deflate::effective_chunk_size(options.chunk_size, bytes.size());
  const size_t min_match = options.long_min_match ? 6 : 3;
  if (bytes.size() <= chunk_size) return deflate_chunk(bytes, options.level, true, output, min_match);

  std::vector<ByteBuffer> chunks(ceil_div(bytes.size(), chunk_size));
  const auto compress = [&](size_t i) {
    const bool final = i + 1 == chunks.size();
    deflate_chunk(piece_of(bytes, i * chunk_size, chunk_size), options.level, final, chunks[i], min_match);
  };
  run_on_threads(chunks.size(), options.threads > 0 ? options.threads : worker_count(), compress);
  size_t total = output.size();
  for (const ByteBuffer& chunk : chunks) total += chunk.size();
  output.reserve(total);
  for (ByteBuffer& chunk : chunks) output.append(std::exchange(chunk, {}).bytes());
}

}  // namespace zop
