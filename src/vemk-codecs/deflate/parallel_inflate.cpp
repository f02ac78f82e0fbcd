// The bytes 00 00 FF FF may be a marker, after which a block starts. Pieces are decoded from such places on a guess,
// without any earlier output, and one is used only if the true position arrives exactly at its start. Whatever lies
// between the usable pieces is decoded again, in order and with the output before it.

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

/// A buffer that will probably not have to grow. The hint may be false, so a refusal is no failure.
ByteBuffer buffer_for(size_t size_hint, size_t input_size) {
  ByteBuffer buffer;
  std::ignore = buffer.try_reserve(std::min(size_hint, input_size * MAX_EXPANSION));
  return buffer;
}

struct Piece {
  size_t start;
  ByteBuffer output;
  std::optional<InflateEnd> end;  ///< set once the piece is decoded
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
  TRY(run_parallel_scoped(starts.size() - 1, input.size(),
                          [&](size_t i) { starts[i + 1] = find_sync_marker(input, (i + 1) * window, window); }));
  std::vector<Piece> pieces(1);
  for (const size_t start : starts) {
    if (start > 0 && start < input.size()) pieces.push_back({.start = start});
  }
  return pieces;
}

/// Decodes every piece up to the next, and drops those that fail.
CodecResult<void> decode_speculatively(Bytes input, std::vector<Piece>& pieces, size_t limit, size_t size_hint) {
  TRY(run_on_threads(pieces.size(), worker_count(), [&](size_t i) {
    const size_t start = pieces[i].start;
    const size_t stop = i + 1 < pieces.size() ? pieces[i + 1].start : SIZE_MAX;
    ByteBuffer output = buffer_for(size_hint / pieces.size(), std::min(stop, input.size()) - start);
    if (const auto end = inflate(input, output, {.start = start, .stop_offset = stop, .limit = limit})) {
      pieces[i].output = std::move(output);
      pieces[i].end = *end;
    }
  }));
  std::erase_if(pieces, [](const Piece& piece) { return !piece.end; });
  return {};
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
  return piece;
}

CodecResult<InflatePieces> join(Bytes input, std::vector<Piece> guesses, size_t limit) {
  InflatePieces joined;
  while (true) {
    const auto next = std::ranges::lower_bound(guesses, joined.consumed, {}, &Piece::start);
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
  TRY(decode_speculatively(input, pieces, limit, size_hint));
  return join(input, std::move(pieces), limit);
}

}  // namespace zop
