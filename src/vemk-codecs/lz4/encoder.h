// What the LZ4 compressors share: the input, the limits on matches within it, and the writing of sequences.
#pragma once

#include "platform/match.h"
#include "vemk-codecs/lz4/format.h"

namespace zop::lz4 {

/// What an empty slot of a hash table holds: a position that is too far back from any other.
inline constexpr int32_t NOWHERE = -MAX_OFFSET - 1;

struct Match {
  ptrdiff_t start = 0;
  ptrdiff_t length = 0;  ///< 0 when there is no match
  ptrdiff_t offset = 0;

  ptrdiff_t end() const { return start + length; }

  /// The same match with its start moved.
  Match from(ptrdiff_t new_start) const { return {new_start, end() - new_start, offset}; }
};

/// The bytes to compress.
class Source {
 public:
  explicit Source(Bytes bytes) : data_(bytes.data()), size_(std::ssize(bytes)) {}

  const uint8_t* data() const { return data_; }
  ptrdiff_t size() const { return size_; }
  ptrdiff_t last_match_start() const { return size_ - MATCHLESS_TAIL; }

  template <class Word = uint32_t>
  Word word(ptrdiff_t position) const {
    return load_le<Word>(data_ + position);
  }

  /// How far the bytes from `position` on repeat those from `earlier` on, short of the last literals.
  ptrdiff_t count_forward(ptrdiff_t earlier, ptrdiff_t position) const {
    return static_cast<ptrdiff_t>(match_length(data_ + earlier, data_ + position, data_ + size_ - LAST_LITERALS));
  }

  ptrdiff_t count_backward(ptrdiff_t earlier, ptrdiff_t position, ptrdiff_t most) const {
    return static_cast<ptrdiff_t>(match_length_backward(data_ + earlier, data_ + position, static_cast<size_t>(most)));
  }

  bool matches(ptrdiff_t earlier, ptrdiff_t position) const {
    return position - earlier <= MAX_OFFSET && word(earlier) == word(position);
  }

  /// The whole match of two positions for which `matches` holds.
  Match match(ptrdiff_t earlier, ptrdiff_t position) const {
    return {position, MIN_MATCH + count_forward(earlier + MIN_MATCH, position + MIN_MATCH), position - earlier};
  }

  /// Lets `match` start earlier, but not before `lowest`.
  Match extended_back(Match match, ptrdiff_t lowest) const {
    const ptrdiff_t earlier = match.start - match.offset;
    return match.from(match.start - count_backward(earlier, match.start, std::min(match.start - lowest, earlier)));
  }

 private:
  const uint8_t* data_;
  ptrdiff_t size_;
};

class SequenceWriter {
 public:
  SequenceWriter(Source source, uint8_t* out) : source_(source), out_(out) {}

  /// The first byte that no sequence covers yet.
  ptrdiff_t anchor() const { return anchor_; }

  /// Writes the literals up to `match`, and the match.
  void write(Match match) {
    const ptrdiff_t length = match.length - MIN_MATCH;
    write_literals(match.start, std::min(length, LONG_COUNT));
    store_le(out_, static_cast<uint16_t>(match.offset));
    out_ += 2;
    write_rest_of(length);
    anchor_ = match.end();
  }

  /// Writes the last literals; gives the end of the block.
  uint8_t* finish() {
    write_literals(source_.size(), 0);
    return out_;
  }

 private:
  void write_literals(ptrdiff_t end, ptrdiff_t token_length) {
    const ptrdiff_t count = end - anchor_;
    *out_++ = static_cast<uint8_t>(std::min(count, LONG_COUNT) << 4 | token_length);
    write_rest_of(count);
    if (source_.size() - end >= ptrdiff_t{WIDE_COPY_SLACK}) [[likely]] {
      copy_wide(out_, source_.data() + anchor_, static_cast<size_t>(count));
    } else {
      std::copy_n(source_.data() + anchor_, count, out_);
    }
    out_ += count;
  }

  void write_rest_of(ptrdiff_t count) {
    if (count < LONG_COUNT) return;
    for (count -= LONG_COUNT; count >= 255; count -= 255) *out_++ = 255;
    *out_++ = static_cast<uint8_t>(count);
  }

  Source source_;
  uint8_t* out_;
  ptrdiff_t anchor_ = 0;
};

/// Makes a block of the matches that `parse` writes. It is called only if `bytes` are enough to hold one.
CodecResult<ByteBuffer> encode_block(Bytes bytes, const auto& parse) {
  TRY(check_input_size(bytes));
  ByteBuffer block;
  const Source source(bytes);
  SequenceWriter writer(source, block.prepare(bytes.size() + bytes.size() / 255 + 16 + WIDE_COPY_SLACK));
  if (source.last_match_start() > 0) parse(source, writer);
  block.commit(static_cast<size_t>(writer.finish() - block.data()));
  return block;
}

}  // namespace zop::lz4
