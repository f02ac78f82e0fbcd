/*
 * Checks where the LZMA decoder stops and what it refuses, mostly by decoding what the encoder has
 * just packed. A stream ends either at the caller's limit or at an end marker, and the result
 * tells which it was and how many bytes were consumed.
 */
#include "lzma/decoder.h"

#include "lzma/encoder.h"
#include "support/codec_testing.h"

namespace zop::lzma {
namespace {

ByteBuffer encode(Bytes input, Properties properties, bool with_marker) {
  Encoder encoder(input, {.dict_size = MIN_DICT_SIZE, .nice_len = 32, .cut_value = 32, .properties = properties});
  encoder.encode_all();
  if (with_marker) encoder.encode_end_marker();
  return encoder.flush();
}

// Without a marker the limit alone ends the stream. Zeros pack into long matches, so a limit such
// as 1000 can fall within one, which must then be cut short.
TEST(LzmaDecoder, StopsAtTheLimitEvenInsideAMatch) {
  const ByteBuffer zeros = ByteBuffer::zeroed(100'000);
  const ByteBuffer packed = encode(zeros, {}, false);
  for (const size_t limit : {0, 1, 2, 1000, 65'536, 65'537, 100'000}) {
    ByteBuffer out;
    const std::optional<StreamEnd> end = Decoder({}).decode_stream(packed, out, limit);
    ASSERT_TRUE(end) << limit;
    EXPECT_FALSE(end->at_marker);
    EXPECT_TRUE(same_bytes(out, zeros.bytes().first(limit)));
  }
}

// The marker's last bit leaves a byte due for about one size in eight.
TEST(LzmaDecoder, CountsEveryByteUpToTheMarkerAndNoMore) {
  const ByteBuffer text = text_bytes(40);
  for (size_t size = 0; size <= text.size(); ++size) {
    ByteBuffer packed = encode(text.bytes().first(size), {}, true);
    const size_t packed_size = packed.size();
    // These extra bytes must not be counted as consumed, although they directly follow the marker.
    packed.append("what follows");
    ByteBuffer out;
    const std::optional<StreamEnd> end = Decoder({}).decode_stream(packed, out, SIZE_MAX);
    ASSERT_TRUE(end && end->at_marker);
    EXPECT_EQ(end->consumed, packed_size);
  }
}

TEST(LzmaDecoder, TakesTheWidestProperties) {
  // The byte is (pb * 5 + lp) * 9 + lc, so the largest is (4 * 5 + 4) * 9 + 8 = 224.
  EXPECT_FALSE(Properties::from_byte(225));
  const Properties widest = Properties::from_byte(224).value();
  const ByteBuffer input = scan_bytes(5000);
  ByteBuffer out;
  EXPECT_TRUE(Decoder(widest).decode_stream(encode(input, widest, true), out, SIZE_MAX));
  EXPECT_TRUE(same_bytes(out, input));
}

TEST(LzmaDecoder, DoesNotReachIntoEarlierOutput) {
  // A match, a short rep and a rep as the first symbol.
  for (const char* first_symbol : {"00 80000000 00000000", "00 C0000000 00000000", "00 D0000000 00000000"}) {
    // The buffer already holds seven bytes, but a stream's first symbol has no output of its own
    // to refer back to, so it must fail.
    ByteBuffer out(as_bytes("earlier"));
    EXPECT_FALSE(Decoder({}).decode_stream(from_hex(first_symbol), out, 1)) << first_symbol;
  }
}

}  // namespace
}  // namespace zop::lzma
