// Cuts the input into frames, frames into blocks, and blocks into sequences. Every frame declares its size and ends
// with a checksum.
#include <algorithm>
#include <memory>
#include <vector>

#include "vemk-codecs/checksums.h"
#include "vemk-codecs/parallel.h"
#include "vemk-codecs/shuffle.h"
#include "vemk-codecs/zstd/block_encoder.h"
#include "vemk-codecs/zstd/match_finder.h"
#include "vemk-codecs/zstd/zstd.h"

namespace zop {
namespace zstd {
namespace {

// Shorter blocks skip `parse` and are stored raw, unless they are one repeated byte.
constexpr size_t MIN_PARSED_BLOCK_SIZE = 16;

unsigned offset_bits(Match match) { return std::bit_width(match.offset + 1); }

/// A match at the next byte costs a literal, and must make up for an offset that is much longer too.
bool is_worth_deferring(Match match, Match next) {
  // The comparison adds 0 or 1. Against a match of length 5 at offset 6 (3 bits), a next match at
  // offset 50 (6 bits) needs length 6, and one at offset 100 (7 bits) needs length 7.
  return next.length > match.length + (offset_bits(next) > offset_bits(match) + 3);
}

bool is_one_repeated_byte(Bytes bytes) {
  // Comparing the bytes with themselves shifted by one shows that each equals its neighbour. A
  // single byte compares nothing and counts as a run; an empty block does not.
  return !bytes.empty() && std::memcmp(bytes.data(), bytes.data() + 1, bytes.size() - 1) == 0;
}

/// Writes the blocks of one frame.
template <class MatchFinder>
class BlockWriter {
 public:
  BlockWriter(ByteBuffer& out, Bytes content, const LevelParams& params)
      : out_(out), content_(content), params_(params), finder_(content, params) {
    const size_t block_size = std::min(content.size(), MAX_BLOCK_SIZE);
    literals_.reserve(block_size + WIDE_COPY_SLACK);
    // Matches do not overlap and each covers at least `min_match` bytes, so a block cannot yield
    // more sequences than this.
    sequences_ = std::make_unique_for_overwrite<Sequence[]>(block_size / params.min_match);
  }

  void write_blocks() {
    size_t start = 0;
    // The body runs once even for empty content, because a frame needs a block that is marked as
    // last.
    do {
      const Bytes block = piece_of(content_, start, MAX_BLOCK_SIZE);
      // Kept as an index, not a pointer, since writing the body can move the buffer. The header is
      // filled in afterwards, when type and size are known.
      const size_t header = out_.size();
      out_.extend(BLOCK_HEADER_SIZE);
      const BlockType type = write_body(block, start);
      // A repeated block declares the length it expands to, although its body is one byte; the
      // other types declare the bytes written.
      const size_t size = type == BlockType::Rle ? block.size() : out_.size() - header - BLOCK_HEADER_SIZE;
      start += block.size();
      const bool is_last = start == content_.size();
      // A last raw block of 5 bytes gives 5 << 3 | 0 << 1 | 1 = 41.
      store_short_le({&out_[header], BLOCK_HEADER_SIZE}, size << 3 | std::to_underlying(type) << 1 | is_last);
    } while (start < content_.size());
  }

 private:
  BlockType write_body(Bytes block, size_t start) {
    if (is_one_repeated_byte(block)) {
      out_.push_back(block.front());
      // The finder still has to hear of bytes that were not searched. The test keeps the
      // subtraction from wrapping.
      if (block.size() > SEARCH_MARGIN) finder_.pass_run(start, block.size() - SEARCH_MARGIN);
      return BlockType::Rle;
    }
    if (block.size() >= MIN_PARSED_BLOCK_SIZE) {
      const size_t body = out_.size();
      // `parse` moves the repeat offsets on, but a raw block carries no sequences for the decoder
      // to follow. Falling back must therefore restore them, or later blocks would name the wrong
      // offsets.
      const RepeatOffsets repeats_before = repeats_;
      const std::span<const Sequence> sequences = parse(start, start + block.size());
      write_literals_section(out_, literals_.bytes());
      write_sequences_section(out_, sequences);
      if (out_.size() - body < block.size()) return BlockType::Compressed;
      out_.resize(body);
      repeats_ = repeats_before;
    }
    out_.append(block);
    return BlockType::Raw;
  }

  /// Gives the sequences of a block and leaves its literals in `literals_`.
  std::span<const Sequence> parse(size_t start, size_t end) {
    // No search starts in the last `SEARCH_MARGIN` bytes; what is left of them after the last
    // match becomes literals.
    const size_t limit = end - SEARCH_MARGIN;
    RepeatOffsets repeats = repeats_;
    Sequence* next_sequence = sequences_.get();
    literals_.clear();
    size_t anchor = start;
    for (size_t position = start; position < limit;) {
      Match match = finder_.find(position, end, repeats.latest());
      if (match.length < params_.min_match) {
        // The step grows with the distance from the last match, so data that does not match is
        // crossed quickly: after 2^STRIDE_SHIFT unmatched bytes it is 2.
        position += ((position - anchor) >> MatchFinder::STRIDE_SHIFT) + 1;
        continue;
      }
      if (params_.lazy && match.length < params_.nice_length && position + 1 < limit) {
        const Match next = finder_.find(position + 1, end, repeats.latest());
        if (is_worth_deferring(match, next)) {
          match = next;
          ++position;
        }
      }
      // Whether this is zero changes what the repeat values mean. With the initial offsets 1, 4
      // and 8, offset 4 is written as 2 after literals and as 1 without them.
      const auto literal_length = static_cast<uint32_t>(position - anchor);
      add_literals(anchor, position);
      *next_sequence++ = {literal_length, match.length, repeats.encode(match.offset, literal_length > 0)};
      finder_.pass_match(position, match, limit);
      anchor = position += match.length;
    }
    // Literals after the last match belong to no sequence; the decoder copies them once the
    // sequences run out.
    add_literals(anchor, end);
    repeats_ = repeats;
    return {sequences_.get(), next_sequence};
  }

  void add_literals(size_t start, size_t end) {
    // The wide copy may read beyond `end`, so near the end of the content an exact copy takes
    // over.
    if (end + WIDE_COPY_SLACK <= content_.size()) [[likely]] {
      copy_wide(literals_.end(), content_.data() + start, end - start);
      literals_.commit(end - start);
    } else {
      literals_.append(content_.subspan(start, end - start));
    }
  }

  ByteBuffer& out_;
  Bytes content_;
  LevelParams params_;
  MatchFinder finder_;
  // Carried from block to block; each frame has its own writer and so starts afresh.
  RepeatOffsets repeats_;
  ByteBuffer literals_;
  std::unique_ptr<Sequence[]> sequences_;
};

void write_frame_header(ByteBuffer& out, size_t size, const LevelParams& params) {
  constexpr uint8_t TWO_BYTE_SIZE = 1 << 6;
  constexpr uint8_t FOUR_BYTE_SIZE = 2 << 6;
  out.append_le(FRAME_MAGIC);
  // Only content larger than the window needs a window byte. Otherwise the single segment flag
  // makes the content size serve as the window.
  if (size > params.window_size()) {
    out.push_back(CHECKSUM_FLAG | FOUR_BYTE_SIZE);
    out.push_back((params.window_log - MIN_WINDOW_LOG) << 3);
    out.append_le<uint32_t>(size);
  } else if (size > TWO_BYTE_SIZE_BASE + UINT16_MAX) {
    out.push_back(CHECKSUM_FLAG | SINGLE_SEGMENT_FLAG | FOUR_BYTE_SIZE);
    out.append_le<uint32_t>(size);
  } else if (size >= TWO_BYTE_SIZE_BASE) {
    out.push_back(CHECKSUM_FLAG | SINGLE_SEGMENT_FLAG | TWO_BYTE_SIZE);
    // Sizes 256 to 65791 are stored as 0 to 65535, so 300 becomes 44.
    out.append_le<uint16_t>(size - TWO_BYTE_SIZE_BASE);
  } else {
    out.push_back(CHECKSUM_FLAG | SINGLE_SEGMENT_FLAG);
    out.push_back(size);
  }
}

ByteBuffer compress_frame(Bytes content, const LevelParams& level) {
  const LevelParams params = level.fitted_to(content.size());
  ByteBuffer out;
  out.reserve(content.size() / 2 + 64);
  write_frame_header(out, content.size(), params);
  // The finder is a template argument, so this choice is made once per frame and not at each
  // search.
  switch (params.depth) {
    case 1: BlockWriter<SlotFinder>(out, content, params).write_blocks(); break;
    case 2: BlockWriter<BucketFinder<2>>(out, content, params).write_blocks(); break;
    case 4: BlockWriter<BucketFinder<4>>(out, content, params).write_blocks(); break;
    default: BlockWriter<ChainFinder>(out, content, params).write_blocks(); break;
  }
  // The checksum covers the uncompressed content and keeps the low 32 bits of the hash.
  out.append_le<uint32_t>(xxh64(content));
  return out;
}

/// How much of the input goes into one frame: never less than a window, and at most 16 MiB.
size_t slice_size(size_t input_size, const LevelParams& params) {
  const size_t least = std::max(params.window_size(), MIB);
  // Empty input also returns here, which gives one empty frame and keeps a slice of zero out of
  // the division in `zstd_compress`.
  if (input_size <= 2 * least) return input_size;
  // With `least` at 1 MiB, 32 MiB of input gives slices of 2 MiB, and 100 MiB gives slices of 4
  // MiB.
  return std::clamp(input_size / 16, least, std::max(least, 4 * MIB));
}

}  // namespace
}  // namespace zstd

ByteBuffer zstd_compress(Bytes input, int level) {
  const zstd::LevelParams& params = zstd::level_params(level);
  const size_t slice = zstd::slice_size(input.size(), params);
  if (slice == input.size()) return zstd::compress_frame(input, params);

  std::vector<ByteBuffer> frames(ceil_div(input.size(), slice));
  const auto compress_slice = [&](size_t i) {
    // Each call writes only its own element, so the threads share no output. Every slice gets a
    // new finder, so matches never reach into another frame.
    frames[i] = zstd::compress_frame(piece_of(input, i * slice, slice), params);
  };
  run_on_threads(frames.size(), worker_count(), compress_slice);

  // These are views into `frames`, which must stay unchanged until the pieces are joined.
  const std::vector<Bytes> pieces(frames.begin(), frames.end());
  size_t total = 0;
  for (const Bytes piece : pieces) total += piece.size();
  ByteBuffer joined;
  joined.resize(total);
  join_pieces(pieces, joined);
  return joined;
}

}  // namespace zop
