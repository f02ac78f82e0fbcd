/*
 * Compresses with deflate and checks the exact bytes of tiny chunks, the places where blocks end,
 * the independence of chunks and the choice of matches and code lengths. Most streams come from
 * parallel_deflate through one helper, and inflate reads them back. Its end offset shows where a
 * chunk or the stream stopped.
 */
#include "vemk-codecs/deflate/compress.h"

#include "support/codec_testing.h"
#include "vemk-codecs/deflate/block_writer.h"
#include "vemk-codecs/deflate/inflate.h"

namespace zop {
namespace {

ByteBuffer deflated(Bytes bytes, const DeflateOptions& options) {
  ByteBuffer stream;
  parallel_deflate(bytes, options, stream);
  return stream;
}

TEST(Deflate, WritesTheSmallestChunksExactly) {
  struct Case {
    std::string_view text;
    int level;
    bool final;
    std::string hex;
  };
  // An empty fixed block takes 3 header bits and a 7-bit end code, so two bytes. A chunk that is
  // not final closes with an empty stored block, 0000 FFFF, which brings it to a byte boundary.
  // Level -1 stores like level 0, and 99 is accepted too.
  const Case cases[] = {
      {"", 6, true, "03 00"},
      {"", 6, false, "02 00 0000 FFFF"},
      {"", 0, true, "01 0000 FFFF"},
      {"", -1, false, "00 0000 FFFF 00 0000 FFFF"},
      {"ab", 0, true, "01 0200 FDFF 6162"},
      {"abc", 99, true, "4B 4C 4A 06 00"},
  };
  for (const auto& [text, level, final, hex] : cases) {
    ByteBuffer chunk;
    deflate_chunk(as_bytes(text), level, final, chunk);
    EXPECT_TRUE(same_bytes(chunk, from_hex(hex))) << hex;
  }
}

TEST(Deflate, EndsTheStreamOnceWhereverTheLastBlockFillsUp) {
  constexpr size_t FULL = deflate::BlockWriter::FULL_SYMBOLS;
  for (const auto& [level, size] : {std::pair{9, FULL - 1}, {9, FULL}, {9, FULL + 1}, {0, 65535}, {0, 65536}}) {
    const ByteBuffer data = noise_bytes(size);
    const ByteBuffer stream = deflated(data, {.level = level});
    // A stored block holds at most 65535 bytes and costs 5 more. 65535 bytes must thus fit in
    // 65540, which leaves no room for an extra empty block to end the stream.
    const size_t blocks = size == FULL + 1 || size == 65536 ? 2 : 1;
    EXPECT_LE(stream.size(), size + 5 * blocks);
    ByteBuffer output;
    EXPECT_EQ(inflate(stream, output).value().offset, stream.size());
    EXPECT_TRUE(same_bytes(output, data));
  }
}

TEST(Deflate, ChunksStandAloneAndDoNotDependOnThreads) {
  const ByteBuffer data = text_bytes(5 * 64 * KIB + 1);
  // A chunk size of 1000 gives the same stream as 64 KiB, so smaller sizes are raised to that.
  const ByteBuffer stream = deflated(data, {.chunk_size = 1000, .threads = 1});
  EXPECT_TRUE(same_bytes(deflated(data, {.chunk_size = 64 * KIB, .threads = 3}), stream));
  size_t start = 0;
  for (size_t offset = 0; offset < data.size(); offset += 64 * KIB) {
    ByteBuffer chunk;
    // Each chunk is decoded into an empty buffer, where a match that reached back into the
    // previous chunk would fail. The offset returned is where the next chunk starts.
    start = inflate(stream, chunk, {.start = start, .stop_offset = 0}).value().offset;
    EXPECT_TRUE(same_bytes(chunk, piece_of(data.bytes(), offset, 64 * KIB)));
  }
  EXPECT_EQ(start, stream.size());
}

TEST(Deflate, LongMinMatchPassesOverShortMatches) {
  // In the fixed code a letter takes 8 bits, either match 13, and the block's header and end 10.
  const auto size = [](std::string_view text, bool flag) {
    return deflated(as_bytes(text), {.long_min_match = flag}).size();
  };
  // Five letters, a match and the frame take 40 + 13 + 10 = 63 bits, or 8 bytes. With the flag,
  // the match of five is passed over: 80 + 10 bits, or 12 bytes. A match of six is still taken: 48
  // + 13 + 10 bits, or 9 bytes.
  EXPECT_EQ(size("abcdeabcde", false), 8u);
  EXPECT_EQ(size("abcdeabcde", true), 12u);
  EXPECT_EQ(size("abcdefabcdef", true), 9u);
}

TEST(Deflate, LimitedCodesStayComplete) {
  for (const auto& [symbols, max_bits] : {std::pair{19u, 7u}, {12u, 7u}, {30u, 15u}, {40u, 15u}}) {
    std::vector<uint32_t> counts = {1, 1};  // Fibonacci numbers make the deepest tree
    while (counts.size() < symbols) counts.push_back(counts.end()[-1] + counts.end()[-2]);
    size_t taken = 0;
    for (const uint8_t length : deflate::build_code_lengths(counts, max_bits)) {
      ASSERT_TRUE(length >= 1 && length <= max_bits);
      // A code of n bits takes up 2^(max_bits - n) of the 2^max_bits slots: with a limit of 7, a
      // 3-bit code takes 16 of 128. A sum below the total would leave bit patterns without a
      // symbol, and one above it would make codes clash.
      taken += size_t{1} << (max_bits - length);
    }
    EXPECT_EQ(taken, size_t{1} << max_bits);
  }
}

}  // namespace
}  // namespace zop
