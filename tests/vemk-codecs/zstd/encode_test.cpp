/*
 * Checks a zstd encoder in two ways: whole outputs must decode back to their input, and exact
 * bytes are pinned for headers, sections, counts and offsets. expect_readable decodes, starts_with
 * compares leading bytes with hex text, and frame_of wraps hand-picked literals and sequences in a
 * minimal frame, so that the section writers can be tested without a match search.
 */
#include <fmt/core.h>

#include "support/codec_testing.h"
#include "vemk-codecs/zstd/block_encoder.h"
#include "vemk-codecs/zstd/fse_encoder.h"
#include "vemk-codecs/zstd/zstd.h"

namespace zop::zstd {
namespace {

// Two decoders read each output, so a misreading of the format that the encoder shares with
// zstd_decompress still shows in the stock tool.
void expect_readable(Bytes packed, Bytes original) {
  EXPECT_TRUE(same_bytes(pipe_through("zstd -dc", packed), original));
  EXPECT_TRUE(same_bytes(zstd_decompress(packed), original));
}

testing::AssertionResult starts_with(Bytes bytes, const std::string& hex) {
  const ByteBuffer start = from_hex(hex);
  return same_bytes(piece_of(bytes, 0, start.size()), start.bytes()) << " from " << hex;
}

/// A frame of one compressed block.
ByteBuffer frame_of(Bytes literals, std::span<const Sequence> sequences = {}) {
  // Magic number, a descriptor without content size or checksum, a window byte for 128 KiB, and
  // three bytes kept free for the block header.
  ByteBuffer frame = from_hex("28b52ffd 00 38 000000");
  const size_t start = frame.size();
  write_literals_section(frame, literals);
  write_sequences_section(frame, sequences);
  // The block size is known only after both sections are written. Below it, 5 sets the last-block
  // bit (1) and the compressed type (2 << 1).
  store_short_le({&frame[start - 3], 3}, (frame.size() - start) << 3 | 5);
  return frame;
}
constexpr size_t BLOCK_START = 9;

/// `size` bytes that count from 0 up to `values` again and again.
ByteBuffer cycle(size_t size, size_t values) {
  ByteBuffer bytes;
  for (size_t i = 0; i < size; ++i) bytes.push_back(i % values);
  return bytes;
}

TEST(ZstdEncode, WritesWhatTheStockToolReads) {
  for (const Sample& sample : small_samples()) {
    for (const int level : {1, 2, 3, 7, 19}) {
      SCOPED_TRACE(fmt::format("{} at level {}", sample.name, level));
      // A copy of exactly its size lets the sanitizers see any read past the end.
      const std::vector<uint8_t> bytes(sample.bytes.begin(), sample.bytes.end());
      expect_readable(zstd_compress(bytes, level).bytes(), bytes);
    }
  }
}

TEST(ZstdEncode, CompressesAboutAsWellAsTheStockTool) {
  const ByteBuffer bytes = large_sample(1'300'000);
  const size_t size = zstd_compress(bytes.bytes(), 3).size();
  EXPECT_LT(size, pipe_through("zstd -c -3", bytes.bytes()).size() * 106 / 100);
  EXPECT_LT(size, zstd_compress(bytes.bytes(), 1).size());
  EXPECT_GT(size, zstd_compress(bytes.bytes(), 6).size());
}

// In the descriptor, 0x20 drops the window byte, 0x04 announces a checksum and the top two bits
// give the width of the content size. A two-byte size is stored less 256, so 65'791 is ffff and
// 65'792 needs four bytes.
TEST(ZstdEncode, WritesTheShortestFrameHeader) {
  const std::tuple<size_t, int, std::string> cases[] = {
      {0, 3, "24 00 010000 99e9d851"},
      {1, 3, "24 01 0b0000 00"},
      {255, 3, "24 ff"},
      {256, 3, "64 0000"},
      {65'791, 3, "64 ffff"},
      {65'792, 3, "a4 00010100"},
      {512 * KIB, 1, "a4 00000800"},
      {600 * KIB, -5, "84 48 00600900 020010 00 020010 00"},
      {600 * KIB, 99, "a4 00600900"},
  };
  for (const auto& [size, level, header] : cases) {
    EXPECT_TRUE(starts_with(zstd_compress(ByteBuffer::zeroed(size).bytes(), level).bytes(), "28b52ffd" + header));
  }
}

TEST(ZstdEncode, CutsLargeInputsIntoFrames) {
  const ByteBuffer bytes = large_sample(4 * MIB + 1);
  // One byte over 4 MiB is cut into frames of 2 MiB, 2 MiB and 1 byte, while exactly 4 MiB stays
  // one frame, as the first header below shows.
  const ByteBuffer packed = zstd_compress(bytes.bytes(), 3);
  expect_readable(packed.bytes(), bytes.bytes());
  ByteBuffer frames;
  for (size_t start = 0; start < bytes.size(); start += 2 * MIB) {
    frames.append(zstd_compress(piece_of(bytes.bytes(), start, 2 * MIB), 3).bytes());
  }
  EXPECT_TRUE(same_bytes(packed.bytes(), frames.bytes()));

  const std::tuple<size_t, int, std::string> first_headers[] = {
      {4 * MIB, 3, "84 58 00004000"}, {20 * MIB, 1, "84 48 00001400"}, {16 * MIB + 1, 19, "a4 00008000"}};
  for (const auto& [size, level, header] : first_headers) {
    EXPECT_TRUE(starts_with(zstd_compress(ByteBuffer::zeroed(size).bytes(), level).bytes(), "28b52ffd" + header));
  }
}

TEST(ZstdEncode, ForgetsTheOffsetsOfABlockThatStaysRaw) {
  ByteBuffer bytes = noise_bytes(MAX_BLOCK_SIZE + 1);
  // This match at offset 100 gains too little, so the first block stays raw and the decoder never
  // learns of the offset. The tail repeats at offset 100 too: an encoder that still remembered it
  // would name it as a repeat, and the decoder would copy from the wrong place.
  std::copy_n(&bytes[0], 5, &bytes[100]);
  for (int i = 0; i < 500; ++i) bytes.push_back(bytes[bytes.size() - 100]);
  const ByteBuffer packed = zstd_compress(bytes.bytes(), 3);
  EXPECT_TRUE(starts_with(packed.bytes().subspan(9), "000010"));
  expect_readable(packed.bytes(), bytes.bytes());
}

// The low two bits of the first byte give the form: 0 raw, 1 a run, 2 Huffman-coded. Equal bytes
// become a run from 64 on. From 1024 literals there are four streams, and the sizes of the first
// three follow the tree: 256 one-bit codes and an end mark take 33 bytes, or 2100.
TEST(ZstdEncode, ChoosesTheFormOfTheLiterals) {
  const std::tuple<size_t, size_t, std::string> cases[] = {
      {31, 1, "f8 00"},
      {63, 1, "f403 00"},
      {64, 1, "0504 00"},
      {4096, 1, "0d0001 00"},
      {4096, 256, "0c0001 0001"},
      {100, 2, "42c603 8010"},
      {1023, 2, "f2bf20 8010"},
      {1024, 2, "0a403002 8010 2100 2100 2100"},
      {16'384, 2, "0e00040302 8010"},
      {1000, 4, "82be3f 821110"},
  };
  for (const auto& [size, values, start] : cases) {
    const ByteBuffer literals = cycle(size, values);
    const ByteBuffer frame = frame_of(literals.bytes());
    EXPECT_TRUE(starts_with(frame.bytes().subspan(BLOCK_START), start));
    expect_readable(frame.bytes(), literals.bytes());
  }
}

TEST(ZstdEncode, DescribesTreesOfEveryShape) {
  std::mt19937_64 random(1);
  ByteBuffer frames;
  ByteBuffer content;
  for (size_t values = 2; values <= 256; ++values) {
    // Counts that double now and then make trees deeper than a code may be long.
    ByteBuffer literals;
    for (size_t value = 0; value < values; ++value) {
      const size_t count = random() % 8 == 0 ? 1 << random() % 12 : random() % 3;
      // The total never passes 60'000, so the subtraction cannot wrap and the literals fit in one
      // block.
      literals.append(std::min(count, 60'000 - literals.size()), value);
    }
    frames.append(frame_of(literals.bytes()).bytes());
    content.append(literals.bytes());
  }
  EXPECT_LT(frames.size(), content.size() / 2);
  expect_readable(frames.bytes(), content.bytes());
}

// The count takes one byte up to 127, two up to 32'511, then three. From three equal sequences on,
// mode byte 54 gives each of the three codes once instead of a table. One literal and a match of 3
// make 4 bytes per sequence, and 4 * 32'512 still fits in a block.
TEST(ZstdEncode, WritesSequenceCountsAndSingleCodes) {
  const std::pair<size_t, std::string> cases[] = {{2, "02 00"},     {3, "03 54 010000 01"}, {127, "7f 54"},
                                                  {128, "8080 54"}, {32'511, "feff 54"},    {32'512, "ff0000 54"}};
  for (const auto& [count, start] : cases) {
    const std::vector<Sequence> sequences(count, {.literal_length = 1, .match_length = 3, .offset_value = 1});
    ByteBuffer section;
    write_sequences_section(section, sequences);
    EXPECT_TRUE(starts_with(section.bytes(), start));
    expect_readable(frame_of(cycle(count, 1).bytes(), sequences).bytes(), cycle(4 * count, 1).bytes());
  }
}

TEST(ZstdEncode, NormalizesCountsToFillTheTable) {
  using Counts = std::vector<uint32_t>;
  using Shares = std::vector<int16_t>;
  // Shares add up to 1 << 5 = 32, trailing zeros are dropped, and a count that is not zero keeps
  // at least 1.
  EXPECT_EQ(normalize_counts(Counts{1, 0, 1, 1, 0}, 5), (Shares{11, 0, 11, 10}));
  EXPECT_EQ(normalize_counts(Counts{2, 3, 5}, 5), (Shares{6, 10, 16}));
  EXPECT_EQ(normalize_counts(Counts{500, 500, 1, 1, 1}, 5), (Shares{15, 14, 1, 1, 1}));
}

TEST(ZstdEncode, NamesRepeatedOffsets) {
  RepeatOffsets repeats;
  // The offsets start as 1, 4, 8, and the one used moves to the front. Without literals, values 1
  // and 2 mean the second and third offset and 3 means the first less one: with 4 in front, offset
  // 3 is value 3. A new offset is written plus 3, so 2 becomes 5.
  const std::tuple<uint32_t, bool, uint32_t> steps[] = {{1, true, 1},  {8, true, 3},  {1, true, 2},  {8, false, 1},
                                                        {4, false, 2}, {3, false, 3}, {3, false, 6}, {2, true, 5}};
  for (const auto& [offset, after_literals, value] : steps) EXPECT_EQ(repeats.encode(offset, after_literals), value);
}

}  // namespace
}  // namespace zop::zstd
