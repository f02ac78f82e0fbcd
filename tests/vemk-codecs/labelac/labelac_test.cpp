/*
 * Encodes arrays of labels with labelac and slabelac and checks exact streams, round trips,
 * refusals and damage. A stream starts with its version, 1 or 2, then the element size, two
 * dimensions, the element count and the number of distinct values, followed by the table of values
 * and the coded cells. labelac_decode reads both versions, slabelac_decode refuses version 1, and
 * the size functions read no further than the table.
 */
#include "vemk-codecs/labelac/labelac.h"

#include "support/codec_testing.h"
#include "vemk-codecs/checksums.h"

namespace zop {
namespace {

constexpr size_t LIMIT = MIB;

// Writes the numbers from 0 up, each cut to its low bytes on a little-endian machine. They are
// distinct as long as the count does not exceed what an element can hold: 65536 for two bytes.
ByteBuffer counting(size_t count, size_t element_size) {
  ByteBuffer bytes;
  for (uint64_t value = 0; value < count; ++value) std::memcpy(bytes.extend(element_size), &value, element_size);
  return bytes;
}

TEST(Labelac, WritesKnownStreams) {
  struct Case {
    // Both encoders share one signature, so a table can name either.
    decltype(&labelac_encode) encode;
    std::string data;
    size_t element_size, dim0, dim1;
    std::string stream;
  };
  std::string halves;
  for (int row = 0; row < 8; ++row) halves += "00000000 01010101";
  // Header numbers hold seven bits per byte, lowest first: 808080808020 is 2^40, to which SIZE_MAX
  // is cut, and a dimension of 0 becomes 1. Dimensions whose product does not divide the count are
  // replaced by the count and 1: three cells of 2 by 1 are written as 3 by 1. The product of 2^32
  // and 2^32 would wrap to 0 in 64 bits. With a single distinct value, the stream ends after the
  // table.
  const Case cases[] = {
      {labelac_encode, "", 1, 0, 1, "01 01 01 01 00 00"},
      {labelac_encode, "", 1, SIZE_MAX, 1, "01 01 808080808020 01 00 00"},
      {labelac_encode, "07 07 07", 1, 3, 1, "01 01 03 01 03 01 07"},
      {labelac_encode, "07 07 07", 1, 2, 1, "01 01 03 01 03 01 07"},
      {labelac_encode, "0708 0708", 2, size_t{1} << 32, size_t{1} << 32, "01 02 02 01 02 01 0708"},
      {labelac_encode, "00 01", 1, 2, 1, "01 01 02 01 02 02 00 01 01 d4540202"},
      {labelac_encode, "01000000 FFFFFFFF", 4, 2, 1, "01 04 02 01 02 02 01000000 FFFFFFFF 01 d4540202"},
      {slabelac_encode, "07 07 07", 1, 3, 1, "02 01 03 01 03 01 07"},
      {slabelac_encode, "00 01", 1, 2, 1, "02 01 02 01 02 02 00 01 02 01 5aff0300 d454"},
      {slabelac_encode, halves, 1, 8, 8, "02 01 08 08 40 02 00 01 02 01 d2cf6407"},
  };
  for (const auto& [encode, data, element_size, dim0, dim1, stream] : cases) {
    EXPECT_TRUE(same_bytes(encode(from_hex(data), element_size, dim0, dim1), from_hex(stream))) << stream;
    // A limit of 0 means none, since these streams still decode in full.
    EXPECT_TRUE(same_bytes(labelac_decode(from_hex(stream), 0), from_hex(data))) << stream;
  }
}

// The checksums come from a separate, naive encoder.
TEST(Labelac, KeepsTheStreamsOfAVolumeWithSeveralLanes) {
  ByteBuffer volume;
  for (size_t i = 0; i < 31 * 29 * 27; ++i) {
    const size_t x = i % 31, y = i / 31 % 29, z = i / 31 / 29;
    // Nested shells around one corner, at most seven labels: the far corner gives (900 + 1568 +
    // 2028) / 700 = 6, hence 60000 - 1800 = 58200.
    volume.append_le(static_cast<uint16_t>(60'000 - 300 * ((x * x + 2 * y * y + 3 * z * z) / 700)));
  }
  EXPECT_EQ(crc32(labelac_encode(volume, 2, 31, 29).value()), 0x5d8b5f29u);
  EXPECT_EQ(crc32(slabelac_encode(volume, 2, 31, 29).value()), 0x6eb32579u);
}

// More than 256 labels, where a row lists only the symbols that it has seen, and rows whose counts are halved. The
// checksums come from a separate encoder too.
TEST(Labelac, KeepsTheStreamsOfAVolumeOfManyLabels) {
  ByteBuffer volume;
  for (size_t i = 0; i < 37 * 23 * 19; ++i) {
    const size_t x = i % 37, y = i / 37 % 23, z = i / 37 / 23;
    // Every thirteenth cell gets a scattered label, and the others form columns of 3 by 2 cells.
    // Since 13 * 7919 shares no factor with 300, the 1244 scattered cells alone reach all 300
    // labels.
    const size_t label = i % 13 == 0 ? i * 7919 % 300 : (x / 3 * 17 + y / 2 * 5 + z * 11) % 300;
    volume.append_le(static_cast<uint16_t>(1000 + label));
  }
  const ByteBuffer plain = labelac_encode(volume, 2, 37, 23).value();
  const ByteBuffer blocked = slabelac_encode(volume, 2, 37, 23).value();
  EXPECT_EQ(plain.size(), 6757u);
  EXPECT_EQ(crc32(plain), 0xfd2fdc51u);
  EXPECT_EQ(blocked.size(), 6790u);
  EXPECT_EQ(crc32(blocked), 0x19406f5du);
  EXPECT_TRUE(same_bytes(labelac_decode(blocked, volume.size()), volume));
}

TEST(Labelac, RestoresEveryShapeAndElementSize) {
  // 255 * 257 is 65535, the most distinct values that slabelac takes. The dimensions 0 and 0 stand
  // for a shape that does not fit the data.
  const std::tuple<ByteBuffer, size_t, size_t, size_t> cases[] = {
      {label_bytes(42), 1, 42, 42},       {label_bytes(42), 2, 21, 42},     {label_bytes(42), 8, 1, 21},
      {text_bytes(20'000), 1, 0, 0},      {noise_bytes(27'000), 1, 30, 30}, {noise_bytes(20'000), 4, 5000, 1},
      {counting(65'535, 2), 2, 255, 257},
  };
  for (const auto& [data, element_size, dim0, dim1] : cases) {
    SCOPED_TRACE(dim0);
    // The limit equals the size of the data, which must still be allowed.
    EXPECT_TRUE(same_bytes(labelac_decode(labelac_encode(data, element_size, dim0, dim1).value(), data.size()), data));
    EXPECT_TRUE(
        same_bytes(slabelac_decode(slabelac_encode(data, element_size, dim0, dim1).value(), data.size()), data));
  }
}

TEST(Labelac, RefusesWhatIsNoLabelArray) {
  EXPECT_EQ(error_of(labelac_encode(counting(2, 3), 3, 1, 1)), "labelac: elements must be 1, 2, 4 or 8 bytes");
  EXPECT_EQ(error_of(slabelac_encode(counting(3, 1), 2, 1, 1)), "slabelac: the data is not a whole number of elements");
  EXPECT_EQ(error_of(labelac_encode(counting(65'537, 4), 4, 1, 1)),
            "labelac: more than 65536 distinct values (not a label array)");

  const ByteBuffer all_values = counting(65'536, 2);
  EXPECT_EQ(error_of(slabelac_encode(all_values, 2, 256, 256)),
            "slabelac: 65536 distinct values do not fit its block pass (at most 65535; labelac takes 65536)");
  ByteBuffer stream = labelac_encode(all_values, 2, 256, 256).value();
  EXPECT_TRUE(same_bytes(labelac_decode(stream, LIMIT), all_values));
  EXPECT_EQ(error_of(slabelac_decode(stream, LIMIT)), "slabelac: not a version-2 stream");
  // The first byte is the version. With 2 there, labelac_decode treats the stream as slabelac's,
  // and the error carries that name.
  stream[0] = 2;
  EXPECT_EQ(error_of(labelac_decode(stream, LIMIT)),
            "slabelac: a stream of 65536 distinct values (its block pass cannot be decoded)");
}

TEST(Labelac, NamesEachFaultOfAStream) {
  // This is a header without its version: element size 1, dimensions 2 and 1, two cells, two
  // distinct values, and the table 00 01.
  const std::string two_cells = "01 02 01 02 02 00 01";
  const std::string two_to_the_32 = "8080808010";
  // A number may take ten bytes. A tenth byte of 81 asks for one more and is refused, while 02
  // there lies above bit 63 and falls away, which leaves the element size 1. 808040 is 2^20 cells,
  // exactly the limit. Two values of two bytes need a table of four, and the stream that ends
  // early has three. A block size of 06 is accepted and 07 is not.
  const std::pair<std::string, std::string_view> cases[] = {
      {"", "labelac: not a version-1 stream"},
      {"02 01 80", "labelac: the header ends early"},
      {"01 818080808080808080 81", "labelac: a malformed number in the header"},
      {"01 818080808080808080 02 01 01 00 02 0708", "no error"},
      {"01 03 01 01 00 00", "labelac: a malformed header"},
      {"01 01 00 01 00 00", "labelac: a malformed header"},
      {"01 01 01 01 03 00", "labelac: a malformed header"},
      {"01 01 02 01 03 01 07", "labelac: a malformed header"},
      {"01 01" + two_to_the_32 + two_to_the_32 + "01 01 07", "labelac: a malformed header"},
      {"01 01 01 01 808040 01 07", "no error"},
      {"01 01 01 01 818040 01 07", "labelac: a malformed header"},  // one byte over the limit
      {"02 02 01 01 02 02 0000 01", "slabelac: the value table ends early"},
      {"01" + two_cells + "00", "labelac: a malformed lane count"},
      {"01" + two_cells + "01 d45402", "labelac: a malformed lane count"},
      {"01" + two_cells + "03 d4540202 d4540202 d4540202", "labelac: a malformed lane count"},
      {"02" + two_cells + "06 01 5aff0300 d454", "no error"},
      {"02" + two_cells + "07 01 5aff0300 d454", "slabelac: a malformed block size"},
      {"02" + two_cells + "02 01 5aff0300 d4", "slabelac: the data ends early"},
  };
  for (const auto& [hex, message] : cases) EXPECT_EQ(error_of(labelac_decode(from_hex(hex), LIMIT)), message) << hex;
}

TEST(Labelac, TellsTheSizeThatASoundHeaderDeclares) {
  const std::string two_cells = "01 02 01 02 02 00 01";
  const struct {
    decltype(&labelac_decoded_size) decoded_size;
    std::string stream;
    std::optional<uint64_t> size;
  } cases[] = {
      {labelac_decoded_size, "01 01 03 01 03 01 07", 3},
      {labelac_decoded_size, "01 04 02 01 02 02 01000000 FFFFFFFF", 8},
      {labelac_decoded_size, "01 01 01 01 818040 01 07", (uint64_t{1} << 20) + 1},  // no limit applies
      {labelac_decoded_size, "01" + two_cells + "00", 2},                           // nor is the rest read
      {labelac_decoded_size, "02 01 03 01 03 01 07", 3},
      {slabelac_decoded_size, "02 01 03 01 03 01 07", 3},
      {slabelac_decoded_size, "01 01 03 01 03 01 07", std::nullopt},
      {labelac_decoded_size, "", std::nullopt},
      {labelac_decoded_size, "01 01 02 01 03 01 07", std::nullopt},
      {labelac_decoded_size, "01 01 00 01 00 00", std::nullopt},
      {labelac_decoded_size, "01 01 03 01 03 02 07", std::nullopt},
      {labelac_decoded_size, "01 01 03 01 03", std::nullopt},
  };
  for (const auto& [decoded_size, stream, size] : cases) EXPECT_EQ(decoded_size(from_hex(stream)), size) << stream;
}

TEST(Labelac, RefusesTruncationAndSurvivesDamage) {
  const ByteBuffer data = label_bytes(14);
  for (const auto encode : {labelac_encode, slabelac_encode}) {
    const ByteBuffer stream = encode(data, 2, 7, 14).value();
    // The generous limit keeps the size from being the reason for a refusal, so that the cut
    // itself has to be noticed.
    for_each_truncation(stream, [](Bytes prefix) { EXPECT_FALSE(labelac_decode(prefix, LIMIT)); });
    for_each_damage(stream, [&](Bytes damaged) {
      const CodecResult<ByteBuffer> decoded = labelac_decode(damaged, data.size());
      // Damaged streams may decode to other labels without an error. What must hold is that the
      // output stays within the limit.
      EXPECT_TRUE(!decoded || decoded->size() <= data.size());
    });
  }
}

}  // namespace
}  // namespace zop
