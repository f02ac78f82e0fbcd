// The bytes 00 00 FF FF may be a marker, after which a block starts. Pieces are decoded from such places on a guess,
// without any earlier output, and one is used only if the true position arrives exactly at its start. Whatever lies
// between the usable pieces is decoded again, in order and with the output before it.
//
// A false marker can start a piece that expands a thousandfold, at a place that the true position never reaches. So
// the pieces that are still guesses take their output from one allowance, about the size of the expected output, and
// one that would pass it fails like any other bad guess; a piece that starts at the true position is a guess no more.
// A piece whose start the true position has passed is freed as soon as that is known, or stopped while it is decoded.

#include <mutex>
#include <optional>
#include <ranges>

#include "platform/arithmetic.h"
#include "vemk-codecs/deflate/format.h"
#include "vemk-codecs/deflate/inflate.h"
#include "vemk-codecs/parallel.h"

namespace zop {
namespace {

constexpr size_t PARALLEL_INPUT_BYTES = 4 * MIB;
constexpr size_t PARALLEL_OUTPUT_BYTES = 2 * MIB;
constexpr size_t MIN_WINDOW_BYTES = 256;

/// Two bits can stand for a longest match.
constexpr size_t MAX_EXPANSION = 4 * deflate::MAX_MATCH;

/// What the guesses may hold beyond the expected output: each may have been granted a step more than it wrote.
constexpr size_t GUESS_SLACK = 4 * MIB;

/// The size that the output should have: the smaller of the limit and the hint where both are given, else the one
/// that is, else 0.
size_t expected_size(size_t limit, size_t size_hint) {
  return limit == 0 || size_hint == 0 ? std::max(limit, size_hint) : std::min(limit, size_hint);
}

/// A buffer that will probably not have to grow. The hint may be false, so a refusal is no failure.
ByteBuffer buffer_for(size_t size_hint, size_t input_size) {
  ByteBuffer buffer;
  std::ignore = buffer.try_reserve(std::min(size_hint, input_size * MAX_EXPANSION));
  return buffer;
}

struct Piece {
  size_t start = 0;
  ByteBuffer output;
  std::optional<InflateEnd> end;  ///< set once the piece is decoded
  size_t room = 0;                ///< what it holds of the allowance of the guesses
  bool at_true_start = false;     ///< the true position has arrived at its start
  bool passed = false;            ///< the true position has gone past its start
};

/// The offset just after the first marker in the window, or 0.
size_t find_sync_marker(Bytes input, size_t offset, size_t size) {
  // Of the marker's two byte values, this is by far the rarer in stored data.
  const std::string_view window = as_text(input.subspan(offset, size));
  for (size_t at = window.find("\xFF\xFF", 2); at != std::string_view::npos; at = window.find("\xFF\xFF", at + 1)) {
    if (window[at - 2] == 0 && window[at - 1] == 0) return offset + at + 2;
  }
  return 0;
}

/// One piece at the start, and one for each later window of the input that has a marker.
CodecResult<std::vector<Piece>> find_pieces(Bytes input) {
  const size_t min_window = std::clamp(input.size() / 64, MIN_WINDOW_BYTES, MIB);
  std::vector<size_t> starts(std::min(4 * worker_count(), input.size() / min_window));
  const size_t window = input.size() / starts.size();
  run_parallel_scoped(starts.size() - 1, input.size(),
                      [&](size_t i) { starts[i + 1] = find_sync_marker(input, (i + 1) * window, window); });
  std::vector<Piece> pieces(1);
  for (const size_t start : starts) {
    if (start > 0 && start < input.size()) pieces.push_back({.start = start});
  }
  return pieces;
}

/// The pieces while they are decoded on a guess, and what they show of the true position.
class Guesses {
 public:
  Guesses(Bytes input, std::vector<Piece> pieces, size_t limit, size_t size_hint)
      : input_(input), limit_(limit), size_hint_(size_hint), pieces_(std::move(pieces)) {
    const size_t expected = expected_size(limit, size_hint);
    free_room_ = expected == 0 ? SIZE_MAX : saturating_add(expected, GUESS_SLACK);
    follow_true_position();
  }

  size_t size() const { return pieces_.size(); }

  /// Decodes piece `i` up to the next, unless it is known to be of no use.
  void decode(size_t i) {
    Piece& piece = pieces_[i];
    if (is_passed(piece)) return;
    const size_t stop = i + 1 < pieces_.size() ? pieces_[i + 1].start : SIZE_MAX;
    ByteBuffer output = buffer_for(size_hint_ / pieces_.size(), std::min(stop, input_.size()) - piece.start);
    const auto room = [&](size_t bytes) { return take_room(piece, bytes); };
    const CodecResult<InflateEnd> end =
        inflate(input_, output, {.start = piece.start, .stop_offset = stop, .limit = limit_, .take_room = room});
    finish(piece, end, output);
  }

  /// The pieces that were decoded and not passed.
  std::vector<Piece> decoded() && {
    std::erase_if(pieces_, [](const Piece& piece) { return !piece.end; });
    return std::move(pieces_);
  }

 private:
  bool is_passed(const Piece& piece) {
    const std::scoped_lock lock(mutex_);
    return piece.passed;
  }

  bool take_room(Piece& piece, size_t bytes) {
    const std::scoped_lock lock(mutex_);
    if (piece.at_true_start) return true;
    if (piece.passed || bytes > free_room_) return false;
    free_room_ -= bytes;
    piece.room += bytes;
    return true;
  }

  void give_back_room(Piece& piece) { free_room_ += std::exchange(piece.room, 0); }

  /// Keeps what a piece decoded if it may still be of use, and gives back its room otherwise.
  void finish(Piece& piece, const CodecResult<InflateEnd>& end, ByteBuffer& output) {
    const std::scoped_lock lock(mutex_);
    if (end && !piece.passed) {
      output.give_back_spare_pages();
      piece.output = std::move(output);
      piece.end = *end;
    } else {
      give_back_room(piece);
    }
    follow_true_position();
  }

  /// Moves the true position through the decoded pieces that start at it, and drops the pieces that it passes. A
  /// piece that is still being decoded keeps its room until it stops.
  void follow_true_position() {
    for (; next_ < pieces_.size(); ++next_) {
      Piece& piece = pieces_[next_];
      if (piece.start > true_position_) return;
      if (piece.start < true_position_) {
        piece.passed = true;
        if (piece.end) {
          piece.output = ByteBuffer();
          piece.end.reset();
          give_back_room(piece);
        }
        continue;
      }
      piece.at_true_start = true;
      give_back_room(piece);
      if (!piece.end) return;
      true_position_ = piece.end->at_marker ? piece.end->offset : SIZE_MAX;
    }
  }

  const Bytes input_;
  const size_t limit_;
  const size_t size_hint_;
  std::mutex mutex_;
  std::vector<Piece> pieces_;
  size_t free_room_ = 0;      ///< of the allowance of the guesses
  size_t true_position_ = 0;  ///< as far as the decoded pieces show it; SIZE_MAX once it is past the final block
  size_t next_ = 0;           ///< the first piece that the true position has neither passed nor left
};

/// Decodes every piece up to the next, and drops those that fail.
CodecResult<std::vector<Piece>> decode_speculatively(Bytes input, std::vector<Piece> pieces, size_t limit,
                                                     size_t size_hint) {
  Guesses guesses(input, std::move(pieces), limit, size_hint);
  run_on_threads(guesses.size(), worker_count(), [&](size_t i) { guesses.decode(i); });
  return std::move(guesses).decoded();
}

/// The end of the output so far, as far back as a match can reach.
ByteBuffer last_window(const InflatePieces& joined) {
  ByteBuffer window;
  size_t missing = std::min(joined.total, deflate::WINDOW_BYTES);
  window.resize(missing);
  for (const ByteBuffer& piece : std::views::reverse(joined.pieces)) {
    const Bytes tail = piece.bytes().last(std::min(missing, piece.size()));
    missing -= tail.size();
    copy_bytes(window.data() + missing, tail);
  }
  return window;
}

/// Continues `joined` up to the first marker at or past `stop`.
CodecResult<Piece> decode_stretch(Bytes input, const InflatePieces& joined, size_t stop, size_t limit) {
  Piece piece{.start = joined.consumed, .output = last_window(joined)};
  ByteBuffer& output = piece.output;
  const size_t window = output.size();
  const size_t own_limit = limit == 0 ? 0 : limit - joined.total + window;
  piece.end = TRY(inflate(input, output, {.start = piece.start, .stop_offset = stop, .limit = own_limit}));
  std::shift_left(output.begin(), output.end(), static_cast<ptrdiff_t>(window));
  output.resize(output.size() - window);
  output.give_back_spare_pages();
  return piece;
}

CodecResult<InflatePieces> join(Bytes input, std::vector<Piece> guesses, size_t limit) {
  InflatePieces joined;
  auto next = guesses.begin();
  while (true) {
    // A piece that starts before the true position is of no use.
    for (; next != guesses.end() && next->start < joined.consumed; ++next) next->output = ByteBuffer();
    const size_t next_start = next == guesses.end() ? SIZE_MAX : next->start;
    Piece piece =
        next_start == joined.consumed ? std::move(*next) : TRY(decode_stretch(input, joined, next_start, limit));
    joined.total += piece.output.size();
    if (limit > 0 && joined.total > limit) return size_limit_error();
    joined.pieces.push_back(std::move(piece.output));
    joined.consumed = piece.end->offset;
    if (!piece.end->at_marker) return joined;
  }
}

}  // namespace

CodecResult<InflatePieces> serial_inflate(Bytes input, size_t limit, size_t size_hint) {
  InflatePieces result;
  ByteBuffer& output = result.pieces.emplace_back(buffer_for(size_hint, input.size()));
  result.consumed = TRY(inflate(input, output, {.limit = limit})).offset;
  result.total = output.size();
  return result;
}

CodecResult<InflatePieces> parallel_inflate(Bytes input, size_t limit, size_t size_hint) {
  const bool large = input.size() >= (size_hint >= PARALLEL_OUTPUT_BYTES ? 4 * MIN_WINDOW_BYTES : PARALLEL_INPUT_BYTES);
  if (!large || worker_count() < 2) return serial_inflate(input, limit, size_hint);
  std::vector<Piece> pieces = TRY(find_pieces(input));
  pieces = TRY(decode_speculatively(input, std::move(pieces), limit, size_hint));
  return join(input, std::move(pieces), limit);
}

}  // namespace zop
