/*
 * Checks LZMA2 framing: which kind of chunk the encoder picks, which resets it announces, and
 * which sequences of chunks the decoder refuses. The helpers turn a stream into a short string or
 * a list of control bytes, so that a test can state its expectation in one line.
 */
#include "lzma/lzma2.h"

#include <gmock/gmock.h>

#include "support/codec_testing.h"

namespace zop::lzma {
namespace {

ByteBuffer encode(Bytes input) {
  ByteBuffer chunks;
  lzma2_encode(input, LzmaParams::for_level(1, input.size()), chunks);
  return chunks;
}

/// The content, a bar and what was left unread; or "failed".
std::string decode(Bytes chunks, size_t limit = SIZE_MAX) {
  ByteCursor input(chunks);
  ByteBuffer out;
  // Unlike the bare LZMA decoder, which stops at its limit, this one fails if the content is
  // longer.
  if (!lzma2_decode(input, out, limit)) return "failed";
  return std::string(out.text()) + "|" + std::string(as_text(input.rest()));
}

/// The control bytes without their size bits, and without immediate repeats.
std::vector<int> chunk_kinds(Bytes chunks) {
  std::vector<int> kinds;
  // A zero control byte ends the stream, so the loop relies on there being one. Size fields hold
  // one less than the size: a stored chunk takes 3 + size bytes, hence 4 + field. A packed one has
  // a header of five bytes, or six with a properties byte (from 0xC0 up), hence 6 or 7 + field.
  for (size_t at = 0; chunks[at] != 0;) {
    const int kind = chunks[at] < 0x80 ? chunks[at] : chunks[at] & 0xE0;
    if (kinds.empty() || kinds.back() != kind) kinds.push_back(kind);
    at +=
        kind < 0x80 ? 4 + load_be<uint16_t>(&chunks[at + 1]) : 6 + (kind >= 0xC0) + load_be<uint16_t>(&chunks[at + 3]);
  }
  return kinds;
}

TEST(Lzma2, StoresWhatPackingWouldLengthen) {
  EXPECT_TRUE(same_bytes(encode({}), from_hex("00")));
  EXPECT_TRUE(same_bytes(encode(as_bytes("X")), from_hex("01 0000 58 00")));
}

TEST(Lzma2, AnnouncesTheResetsThatStoredChunksCallFor) {
  ByteBuffer input = noise_bytes(120'000, 1);
  input.append(2 * MIB + 100'000, 0);
  input.append(noise_bytes(120'000, 2).bytes());
  input.append(text_bytes(20'000).bytes());
  const ByteBuffer chunks = encode(input);
  // Noise is stored, first with a dictionary reset (01), then without (02). The zeros exceed the 2
  // MiB that a packed chunk can hold, so C0, which brings properties, is followed by a plain 80.
  // After more stored noise the text needs a state reset, but the properties are known: A0.
  EXPECT_THAT(chunk_kinds(chunks), testing::ElementsAre(0x01, 0x02, 0xC0, 0x80, 0x02, 0xA0));
  EXPECT_TRUE(same_bytes(pipe_through("xz -d --format=raw --lzma2=dict=256KiB", chunks), input));
  EXPECT_TRUE(decode(chunks) == std::string(input.text()) + "|");
}

TEST(Lzma2, HoldsChunksToTheirRules) {
  // Forty times "a", as stock xz packs it.
  const std::string packed = "0030ee26000000";
  const std::string forty(40, 'a');
  // In the packed cases 0027 means 40 bytes of content and 0006 means 7 packed bytes. Properties
  // 5E give lc 4 and lp 0, which is allowed; 67 is 103 = (2 * 5 + 1) * 9 + 4, so lc + lp is 5,
  // above LZMA2's limit of 4.
  const struct {
    std::string chunks;
    std::string expected;
    size_t limit = SIZE_MAX;
  } cases[] = {
      {"00 59", "|Y"},
      {"01 0000 58 02 0000 59 00", "XY|", 2},
      {"01 0000 58 02 0000 59 00", "failed", 1},
      {"01 0000 58", "failed"},
      {"02 0000 58 00", "failed"},
      {"01 0000 58 03 0000 59 00", "failed"},
      {"E0 0027 0006 5D" + packed + "00", forty + "|", 40},
      {"E0 0027 0006 5D" + packed + "00", "failed", 39},
      {"01 0000 58 E0 0027 0006 5D" + packed + "00", "X" + forty + "|"},
      {"C0 0027 0006 5D" + packed + "00", "failed"},
      {"E0 0027 0006 5D" + packed + "01 0003 00000000 A0 0027 0006" + packed + "00", "failed"},
      {"E0 0027 0006 5E" + packed + "00", forty + "|"},
      {"E0 0027 0006 67" + packed + "00", "failed"},
      {"E0 0027 0006 E1" + packed + "00", "failed"},
      {"E0 0026 0006 5D" + packed + "00", "failed"},
      {"E0 0027 0007 5D" + packed + "00 00", "failed"},
      {"E0 0027 0006 5D 01" + packed.substr(2) + "00", "failed"},
      {"E0 0027 0006 5D" + packed.substr(0, 12) + "01 00", "failed"},
  };
  for (const auto& [chunks, expected, limit] : cases) EXPECT_EQ(decode(from_hex(chunks), limit), expected) << chunks;
}

}  // namespace
}  // namespace zop::lzma
