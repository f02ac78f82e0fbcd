/*
 * Decodes LZ4 blocks, either into an output of fixed size or into a buffer that grows. A cursor
 * over input and output takes one sequence at a time, and a loop repeats this until the block
 * ends, proves corrupt or needs more room. In the last case the progress stays at the start of the
 * unfinished sequence, so that the growing caller can enlarge its buffer and resume there.
 */
#include "platform/match.h"
#include "vemk-codecs/lz4/format.h"

namespace zop {
namespace lz4 {
namespace {

constexpr ptrdiff_t SLACK = WIDE_COPY_SLACK;

/// What must follow the literals of any sequence but the last: an offset, a token and the last literals.
constexpr ptrdiff_t MIN_REST = 2 + 1 + LAST_LITERALS;

enum class Status { Going, Done, NeedsRoom, Corrupt };

/// How far the decoding has come; always the start of a sequence.
struct Progress {
  size_t read = 0;
  size_t written = 0;
};

class Decoder {
 public:
  Decoder(Bytes block, MutableBytes out, Progress progress)
      : in_(block.data() + progress.read),
        in_end_(block.data() + block.size()),
        out_begin_(out.data()),
        out_(out_begin_ + progress.written),
        out_end_(out_begin_ + out.size()) {}

  const uint8_t* in() const { return in_; }
  const uint8_t* out() const { return out_; }

  Status decode_sequence() {
    // Read without a check: `decode` refuses an empty block, and a sequence other than the last
    // must leave input behind it.
    const uint8_t token = *in_++;
    const Status status = copy_literals(token >> 4);
    return status == Status::Going ? copy_match_of(token & 0xF) : status;
  }

 private:
  /// Adds the bytes that continue a count; `reserve` bytes of the block must remain after them.
  bool extend(ptrdiff_t& count, ptrdiff_t reserve) {
    do {
      if (in_end_ - in_ <= reserve) return false;
      count += *in_;
    } while (*in_++ == 255);
    return true;
  }

  Status copy_literals(ptrdiff_t count) {
    // A long count means at least 15 literals, so 15 bytes must remain once it is read.
    if (count == LONG_COUNT && !extend(count, LONG_COUNT)) return Status::Corrupt;
    const ptrdiff_t rest = in_end_ - in_ - count;
    const ptrdiff_t room = out_end_ - out_ - count;
    if (rest >= SLACK && room >= SLACK) [[likely]] {
      copy_wide(out_, in_, static_cast<size_t>(count));
    } else {
      // Also catches a negative rest, where the count runs past the block. Exactly 0 marks the
      // last sequence, which has no match.
      if (rest != 0 && rest < MIN_REST) return Status::Corrupt;
      // No match starts within 12 bytes of the end of the data, so less room than that already
      // shows that the output is too short.
      if (room < (rest == 0 ? 0 : MATCHLESS_TAIL)) return Status::NeedsRoom;
      std::copy_n(in_, count, out_);
    }
    in_ += count;
    out_ += count;
    return rest == 0 ? Status::Done : Status::Going;
  }

  Status copy_match_of(ptrdiff_t length) {
    const size_t offset = load_le<uint16_t>(in_);
    in_ += 2;
    // An offset of 0 wraps to the largest `size_t` and is refused too; with 4 bytes written,
    // offset 4 passes as 3 < 4.
    if (offset - 1 >= static_cast<size_t>(out_ - out_begin_)) return Status::Corrupt;
    if (length == LONG_COUNT && !extend(length, LAST_LITERALS - 1)) return Status::Corrupt;
    length += MIN_MATCH;
    const ptrdiff_t room = out_end_ - out_ - length;
    if (room >= SLACK) [[likely]] {
      copy_match_wide(out_, offset, static_cast<size_t>(length));
    } else {
      if (room < 0) return Status::NeedsRoom;
      copy_match(out_, offset, static_cast<size_t>(length));
    }
    out_ += length;
    return Status::Going;
  }

  const uint8_t* in_;
  const uint8_t* const in_end_;
  uint8_t* const out_begin_;
  uint8_t* out_;
  uint8_t* const out_end_;
};

/// After `NeedsRoom` it can be called again with a longer `out` that begins with the same bytes.
Status decode(Bytes block, MutableBytes out, Progress& progress) {
  if (block.empty()) return Status::Corrupt;
  Decoder decoder(block, out, progress);
  while (true) {
    // A copy, because a sequence can run out of room after its literals have moved both pointers.
    const Decoder before = decoder;
    const Status status = decoder.decode_sequence();
    if (status == Status::Going) continue;
    const Decoder& reached = status == Status::Done ? decoder : before;
    progress = {static_cast<size_t>(reached.in() - block.data()), static_cast<size_t>(reached.out() - out.data())};
    return status;
  }
}

}  // namespace
}  // namespace lz4

std::optional<size_t> lz4_decode_block(Bytes block, MutableBytes out) {
  if (out.empty()) return block.size() == 1 && block[0] == 0 ? std::optional<size_t>(0) : std::nullopt;
  lz4::Progress progress;
  if (lz4::decode(block, out, progress) != lz4::Status::Done) return std::nullopt;
  return progress.written;
}

CodecResult<ByteBuffer> lz4_decompress(Bytes block, size_t expected_size) {
  TRY(lz4::check_input_size(block));
  // A block byte adds at most 255 to a length, so a 10-byte block starts with no more than 2566
  // bytes, however large `expected_size` is.
  const size_t ceiling = 255 * block.size() + 16;
  ByteBuffer output;
  output.resize(std::min(ceiling, expected_size > 0 ? expected_size : std::max<size_t>(256, 4 * block.size())));
  lz4::Progress progress;
  while (true) {
    const lz4::Status status = lz4::decode(block, output, progress);
    if (status == lz4::Status::Corrupt) return codec_error("corrupt or truncated LZ4 data");
    if (status == lz4::Status::Done) break;
    output.resize(2 * output.size());
  }
  output.resize(progress.written);
  return output;
}

}  // namespace zop
