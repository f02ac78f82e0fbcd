/*
 * Checks shuffle and unshuffle against the plain index formula, then join_pieces against an
 * ordinary unshuffle of the whole stream.
 */
#include "vemk-codecs/shuffle.h"

#include "support/codec_testing.h"

namespace zop {
namespace {

TEST(Shuffle, PutsEachByteInItsPlaneAndBack) {
  for (const size_t size : {1, 2, 3, 4, 8, 16}) {
    for (const size_t count : {0, 1, 101}) {
      const ByteBuffer elements = noise_bytes(count * size);
      ByteBuffer planes = ByteBuffer::zeroed(elements.size()), back = ByteBuffer::zeroed(elements.size());
      shuffle(elements, planes, count, size);
      // Byte i % size of element i / size goes to the plane of that byte. With size 4 and count
      // 101, byte 6 is byte 2 of element 1 and lands at 2 * 101 + 1 = 203.
      for (size_t i = 0; i < elements.size(); ++i) ASSERT_EQ(planes[i % size * count + i / size], elements[i]);
      unshuffle(planes, back, count, size);
      EXPECT_TRUE(same_bytes(back, elements));
    }
  }
}

TEST(Shuffle, JoinsPiecesThatCutAcrossPlanes) {
  const ByteBuffer stream = noise_bytes(4 * MIB + 1001);
  // Empty pieces and a piece of one byte put the later cuts off the bounds of planes and elements.
  std::vector<Bytes> pieces = {{}, stream.bytes().first(1), {}};
  for (size_t offset = 1; offset < stream.size(); offset += 300'007) {
    pieces.push_back(piece_of(stream.bytes(), offset, 300'007));
  }
  ByteBuffer joined = ByteBuffer::zeroed(stream.size());
  join_pieces(pieces, joined);
  EXPECT_TRUE(same_bytes(joined, stream));

  for (const size_t size : {size_t{3}, size_t{4}, SIZE_MAX}) {
    const size_t count = stream.size() / size;
    // Starting from a copy leaves the bytes after the last whole element as they were: one byte
    // for size 4, and the entire stream for SIZE_MAX, where count is 0.
    ByteBuffer expected(joined.bytes());
    unshuffle(stream.bytes().first(count * size), MutableBytes(expected).first(count * size), count, size);
    join_pieces(pieces, joined, size);
    EXPECT_TRUE(same_bytes(joined, expected)) << size;
  }
}

}  // namespace
}  // namespace zop
