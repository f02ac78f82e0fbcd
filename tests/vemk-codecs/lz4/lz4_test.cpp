/*
 * Checks the LZ4 block compressors and decoder against Python's lz4.block, against blocks written
 * by hand, and against damaged or oversized input. Most tests compress through one helper that
 * picks the compressor by level, then decode either into a buffer of a fixed capacity or through
 * lz4_decompress, which takes a guess at the size. A raw block records neither its decoded size
 * nor a checksum, which is why capacities and guesses matter so much here.
 */
#include "vemk-codecs/lz4/lz4.h"

#include <fmt/core.h>

#include "support/codec_testing.h"

namespace zop {
namespace {

/// Level 0 stands for the fast compressor.
ByteBuffer compressed(Bytes bytes, int level) {
  return (level == 0 ? lz4_compress(bytes) : lz4hc_compress(bytes, level)).value();
}

/// Decodes into an allocation of exactly `capacity` bytes.
CodecResult<ByteBuffer> decoded_into(Bytes block, size_t capacity) {
  std::vector<uint8_t> out(capacity);
  const std::optional<size_t> size = lz4_decode_block(block, out);
  if (!size) return codec_error("refused");
  return ByteBuffer(Bytes(out).first(*size));
}

TEST(Lz4, PythonReadsEveryLevel) {
  for (const auto& [name, data] : small_samples()) {
    SCOPED_TRACE(name);
    // The blocks of all 13 levels are joined so that Python runs once for each sample. The spans
    // tell it where to cut: blocks of 10 and 12 bytes give "(0, 10),(10, 22),".
    ByteBuffer blocks, expected;
    std::string spans;
    for (int level = 0; level <= 12; ++level) {
      const ByteBuffer block = compressed(data, level);
      EXPECT_TRUE(same_bytes(decoded_into(block, data.size()), data)) << level;
      spans += fmt::format("({}, {}),", blocks.size(), blocks.size() + block.size());
      blocks.append(block.bytes());
      expected.append(data.bytes());
    }
    const std::string decode =
        fmt::format("b\"\".join(lz4.block.decompress(data[a:b], {}) for a, b in [{}])", data.size(), spans);
    EXPECT_TRUE(same_bytes(pipe_through_python("lz4.block", decode, blocks), expected));
  }
}

TEST(Lz4, WeReadPythonsBlocksAndOursAreAsShort) {
  const ByteBuffer data = large_sample(2 * MIB);
  for (const int level : {0, 4, 9, 10}) {
    const std::string compress = fmt::format("lz4.block.compress(data, \"{}\", compression={}, store_size=False)",
                                             level == 0 ? "default" : "high_compression", level);
    const ByteBuffer theirs = pipe_through_python("lz4.block", compress, data);
    const ByteBuffer ours = compressed(data, level);
    EXPECT_TRUE(same_bytes(lz4_decompress(theirs), data)) << level;
    EXPECT_TRUE(same_bytes(lz4_decompress(ours), data)) << level;
    // Our blocks may be up to 1% longer than Python's at the same level.
    EXPECT_LE(ours.size(), theirs.size() * 101 / 100) << level;
  }
}

TEST(Lz4, KeepsTheLimitsAtTheEndOfShortInputs) {
  // The format wants the last five bytes as literals and the last match to start at least 12 bytes
  // before the end. Twelve bytes therefore stay literals (token C0), while 13 become one literal,
  // a match of 3 + 4 = 7 at offset 1, and five literals.
  EXPECT_TRUE(same_bytes(lz4_compress(ByteBuffer::zeroed(12)), from_hex("C0" + std::string(24, '0'))));
  EXPECT_TRUE(same_bytes(lz4_compress(ByteBuffer::zeroed(13)), from_hex("13 00 0100 50 0000000000")));
  for (size_t size = 0; size < 150; ++size) {
    const ByteBuffer noise = noise_bytes(size, size);
    std::vector<uint8_t> data(noise.begin(), noise.end());
    // Reducing the noise to zeros and ones, about one in four being a one, gives even the shortest
    // inputs plenty of matches.
    for (uint8_t& byte : data) byte = byte % 4 == 0;
    for (const int level : {0, 1, 3, 9, 10, 13}) {
      EXPECT_TRUE(same_bytes(decoded_into(compressed(data, level), size), data)) << size << " at " << level;
    }
  }
}

TEST(Lz4, RefusesMalformedBlocks) {
  const std::string tail = "50 6262626262";
  // Each case has a block, the room for its output, and the text or refusal expected. Token 13
  // gives one literal and a match of 7, so with the tail the output is 1 + 7 + 5 = 13 bytes. Token
  // 10 gives only 10 bytes, yet needs room for 13, because its match starts at position 1 and must
  // lie 12 bytes before the end of the room.
  const std::tuple<std::string, size_t, std::string> cases[] = {
      {"00", 0, ""},
      {"01", 0, "refused"},
      {"", 10, "refused"},
      {"13 61 0100" + tail, 13, "aaaaaaaabbbbb"},
      {"13 61 0100" + tail, 12, "refused"},
      {"10 61 0100" + tail, 13, "aaaaabbbbb"},
      {"10 61 0100" + tail, 12, "refused"},  // the match starts too near the end of the room
      {"13 61 0000" + tail, 99, "refused"},
      {"13 61 0200" + tail, 99, "refused"},
      {"13 61 0100", 99, "refused"},
      {"13 61 0100 40 62626262", 99, "refused"},
      {"1F 61 0100 FFFF 30 626262", 999, "refused"},
      {"20 61", 99, "refused"},
  };
  for (const auto& [hex, capacity, expected] : cases) {
    const CodecResult<ByteBuffer> bytes = decoded_into(from_hex(hex), capacity);
    EXPECT_EQ(bytes ? std::string(bytes->text()) : bytes.error().message, expected) << hex;
  }
}

TEST(Lz4, AnyGuessAtTheSizeGivesTheSameBytes) {
  const ByteBuffer data = repeat_bytes(50'000);
  const ByteBuffer block = compressed(data, 0);
  // The guess only steers the first allocation: too small, exact or absurdly large, it must not
  // change the result.
  for (const size_t guess : {size_t{0}, size_t{1}, data.size() - 1, data.size(), SIZE_MAX}) {
    EXPECT_TRUE(same_bytes(lz4_decompress(block, guess), data)) << guess;
  }
  EXPECT_EQ(error_of(lz4_decompress(block.bytes().first(block.size() - 1))), "corrupt or truncated LZ4 data");
}

TEST(Lz4, DamageStaysWithinTheBuffers) {
  const ByteBuffer data = repeat_bytes(8000);
  const ByteBuffer block = compressed(data, 0);
  for_each_truncation(block, [&](Bytes prefix) { EXPECT_FALSE(same_bytes(decoded_into(prefix, data.size()), data)); });
  for_each_damage(block, [&](Bytes damaged) {
    const CodecResult<ByteBuffer> exact = decoded_into(damaged, data.size());
    const CodecResult<ByteBuffer> grown = lz4_decompress(damaged, 1);
    // Damage can still leave a decodable block, as nothing in it is a checksum. What is required
    // is that both decoders agree whenever the block fits the original size, even when
    // lz4_decompress starts from a guess of 1.
    EXPECT_TRUE(!exact || same_bytes(grown, *exact));
  });
}

TEST(Lz4, RefusesOversizedInput) {
  const ByteBuffer untouched = ByteBuffer::zeroed(LZ4_MAX_INPUT_BYTES + 1);
  EXPECT_EQ(error_of(lz4_compress(untouched)), "the input is too large for an LZ4 block");
  EXPECT_EQ(error_of(lz4_decompress(untouched)), "the input is too large for an LZ4 block");
}

}  // namespace
}  // namespace zop
