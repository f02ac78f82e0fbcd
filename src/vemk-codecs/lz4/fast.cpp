// The fast compressor takes the first match that one small hash table offers, and takes longer and longer steps while
// there is none.

#include <utility>

#include "vemk-codecs/lz4/encoder.h"

namespace zop {
namespace lz4 {
namespace {

/// The latest position of each hash, in 16 KiB: by four bytes if positions fit in 16 bits, else by five.
template <class Position>
class RecentPositions {
 public:
  /// Enters `position` and gives the one that it replaces.
  ptrdiff_t exchange(Source source, ptrdiff_t position) {
    const size_t hash = sizeof(Position) == 2 ? hash_word(source.word(position), 13)
                                              : (source.word<uint64_t>(position) << 24) * 889'523'592'379 >> 52;
    return std::exchange(positions_[hash], static_cast<Position>(position));
  }

 private:
  std::array<Position, 16 * KIB / sizeof(Position)> positions_{};
};

/// The step grows by one after this many misses.
constexpr size_t MISSES_PER_STEP = 64;

Match find_match(Source source, auto& recent, ptrdiff_t position) {
  ptrdiff_t step = 1;
  for (size_t misses = MISSES_PER_STEP; position + step <= source.last_match_start() + 1; ++misses) {
    const ptrdiff_t earlier = recent.exchange(source, position);
    if (source.matches(earlier, position)) return source.match(earlier, position);
    position += std::exchange(step, misses / MISSES_PER_STEP);
  }
  return {};
}

template <class Position>
[[gnu::flatten]] SequenceWriter parse_fast(Source source, SequenceWriter writer) {
  RecentPositions<Position> recent;
  while (true) {
    Match match = find_match(source, recent, writer.anchor() + 1);
    if (match.length == 0) return writer;
    match = source.extended_back(match, writer.anchor());
    while (true) {
      writer.write(match);
      const ptrdiff_t position = match.end();
      if (position > source.last_match_start()) return writer;
      recent.exchange(source, position - 2);
      const ptrdiff_t earlier = recent.exchange(source, position);
      if (!source.matches(earlier, position)) break;
      match = source.match(earlier, position);
    }
  }
}

}  // namespace
}  // namespace lz4

CodecResult<ByteBuffer> lz4_compress(Bytes bytes) {
  return lz4::encode_block(bytes, [](lz4::Source source, lz4::SequenceWriter& writer) {
    writer = source.last_match_start() < UINT16_MAX ? lz4::parse_fast<uint16_t>(source, writer)
                                                    : lz4::parse_fast<uint32_t>(source, writer);
  });
}

}  // namespace zop
