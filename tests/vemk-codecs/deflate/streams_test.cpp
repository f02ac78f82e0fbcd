/*
 * Wraps deflate data in gzip and zlib framing and checks it against the gzip tool, Python and
 * handwritten streams. The tests cover both directions, the header bytes, the checksums and the
 * size limit, which counts the whole output, not a single gzip member. The last test decodes
 * straight into a caller's buffer, which must have exactly the right size.
 */
#include "vemk-codecs/deflate/streams.h"

#include "support/codec_testing.h"
#include "vemk-codecs/shuffle.h"

namespace zop {
namespace {

constexpr std::string_view OVER_LIMIT = "the decompressed data exceed the size limit";

TEST(Gzip, TheStockToolReadsEveryLevelAndWeReadItsOwn) {
  for (const auto& [name, data] : small_samples()) {
    SCOPED_TRACE(name);
    // One member per level, joined into one stream: a reader must go on after the first member's
    // end and return the contents one after another.
    ByteBuffer members, expected;
    for (int level = 0; level <= 9; ++level) {
      members.append(gzip_compress(data, {.level = level}).bytes());
      expected.append(data.bytes());
    }
    EXPECT_TRUE(same_bytes(pipe_through("gzip -d", members), expected));
    EXPECT_TRUE(same_bytes(gzip_decompress(members), expected));
    for (const char* command : {"gzip -1", "gzip -9"}) {
      EXPECT_TRUE(same_bytes(gzip_decompress(pipe_through(command, data)), data));
    }
    EXPECT_LE(gzip_compress(data).size(), pipe_through("gzip -n6", data).size() * 11 / 10);
  }
}

TEST(Zlib, AgreesWithPythonOnMegabytes) {
  const ByteBuffer data = large_sample();
  const ByteBuffer ours = zlib_compress(data);
  EXPECT_TRUE(same_bytes(pipe_through_python("zlib", "zlib.decompress(data)", ours), data));
  const ByteBuffer theirs = pipe_through_python("zlib", "zlib.compress(data, 1)", data);
  for (const Bytes stream : {ours.bytes(), theirs.bytes()}) {
    EXPECT_TRUE(same_bytes(zlib_decompress(stream), data));
    EXPECT_TRUE(same_bytes(zlib_decompress(stream, data.size()), data));
    // The limit is exact here: the full size passes, and one byte less is refused.
    EXPECT_EQ(error_of(zlib_decompress(stream, data.size() - 1)), OVER_LIMIT);
  }
}

TEST(Streams, HeadersTellTheLevel) {
  // The top two bits of the second zlib byte tell the level: 0 for 1, 1 for 2, 2 for 6, and 3 for
  // 7 and 9. Its low bits make the pair a multiple of 31: 0x789C is 31 * 996. Gzip's byte is 4 for
  // level 1, 2 for level 9 and otherwise 0. Empty data have the Adler-32 value 1 but the CRC-32
  // value 0.
  for (const auto& [level, zlib, gzip] :
       {std::tuple{1, "7801", "04"}, {2, "785E", "00"}, {6, "789C", "00"}, {7, "78DA", "00"}, {9, "78DA", "02"}}) {
    EXPECT_TRUE(same_bytes(zlib_compress({}, {.level = level}), from_hex(std::string(zlib) + "0300 00000001")));
    EXPECT_TRUE(same_bytes(gzip_compress({}, {.level = level}),
                           from_hex("1F8B0800 00000000" + std::string(gzip) + "03 0300 00000000 00000000")));
  }
}

TEST(Zlib, ChecksItsFraming) {
  // 081D declares a small window and is valid, and the bytes after its checksum are ignored. 881C
  // is a multiple of 31 too, but declares a window above 32 KiB. 789D is no multiple of 31. 78BB
  // is one, and has the dictionary bit set.
  const std::pair<std::string, std::string_view> cases[] = {
      {"081D 0300 00000001 FFFF", "no error"},
      {"789C 0300 00", "not a zlib stream"},
      {"881C 0300 00000001", "not a zlib stream"},
      {"789D 0300 00000001", "not a zlib stream"},
      {"78BB 0300 00000001", "zlib streams with a preset dictionary are not supported"},
      {"789C 0300 000000", "the zlib stream has no checksum"},
      {"789C 0300 00000002", "the zlib checksum does not match"},
  };
  for (const auto& [hex, message] : cases) {
    EXPECT_EQ(error_of(zlib_decompress(from_hex(hex))), message) << hex;
    // These streams hold no data, so an empty destination has the right size and the framing alone
    // decides.
    EXPECT_EQ(error_of(zlib_decompress_into(from_hex(hex), {})), message) << hex;
  }
}

TEST(Gzip, ChecksItsFraming) {
  const auto header = [](const std::string& flags) { return "1F8B08" + flags + "00000000 0003"; };
  const std::string body = "0300 00000000 00000000";
  // With the flags FF, the header goes on with a two-byte extra field after its length, a name, a
  // comment and a two-byte checksum. 17 bytes are too few for any member. 19 bytes get past that
  // check, and then the trailer is a byte short. Zeros after a member are refused as a next
  // member.
  const std::pair<std::string, std::string_view> cases[] = {
      {header("FF") + "0200 AAAA 6100 6200 FFFF" + body, "no error"},
      {header("00") + "0300 00000000 00", "not a gzip stream"},
      {header("00") + body + std::string(40, '0'), "not a gzip stream"},
      {header("04") + "FF00" + body, "the gzip header is truncated"},
      {header("08") + "6161616161616161", "the gzip header is truncated"},
      {header("00") + "0300 00000000 000000", "the gzip header is truncated"},
      {header("00") + "0300 01000000 00000000", "the gzip checksum or size does not match"},
      {header("00") + "0300 00000000 01000000", "the gzip checksum or size does not match"},
  };
  for (const auto& [hex, message] : cases) EXPECT_EQ(error_of(gzip_decompress(from_hex(hex))), message) << hex;
}

TEST(Gzip, ManyMembersShareOneLimitAndCostLittle) {
  constexpr size_t MEMBERS = 200'000;
  const ByteBuffer member = gzip_compress(as_bytes("abc"));
  ByteBuffer stream;
  for (size_t i = 0; i < MEMBERS; ++i) stream.append(member.bytes());
  EXPECT_EQ(gzip_decompress(stream, 3 * MEMBERS).value().size(), 3 * MEMBERS);
  // Each member holds three bytes, so the limit of 5 is passed in the second member and the limit
  // of 6 in the third.
  for (const size_t limit : {5, 6}) EXPECT_EQ(error_of(gzip_decompress(stream, limit)), OVER_LIMIT);
}

TEST(Streams, CatchDamage) {
  ByteBuffer data = text_bytes(1200);
  data.append(repeat_bytes(3000).bytes());
  expect_damage_is_caught(zlib_compress(data), data, [](Bytes stream) { return zlib_decompress(stream); });
  expect_damage_is_caught(gzip_compress(data), data,
                          [&](Bytes stream) { return gzip_decompress(stream, data.size()); });
}

TEST(Zlib, DecodesIntoADestinationOfTheRightSizeOnly) {
  for (const size_t size : {size_t{4000}, 2 * MIB + 4000}) {
    const ByteBuffer elements = scan_bytes(size);
    ByteBuffer planes = ByteBuffer::zeroed(size), destination = ByteBuffer::zeroed(size + 1);
    // The stream holds byte planes, so that one stream can be decoded both as it is and, given the
    // element size 4, back into elements.
    shuffle(elements, planes, size / 4, 4);
    const ByteBuffer stream = zlib_compress(planes, {.chunk_size = 100'000, .level = 1});

    // Too large a destination gives false, not an error. One that is a byte short may give either,
    // and one 1000 bytes short gives the limit error.
    EXPECT_FALSE(zlib_decompress_into(stream, destination).value());
    EXPECT_FALSE(zlib_decompress_into(stream, MutableBytes(destination).first(size - 1)).value_or(false));
    EXPECT_EQ(error_of(zlib_decompress_into(stream, MutableBytes(destination).first(size - 1000))), OVER_LIMIT);
    // The refused calls must leave the destination untouched, so it is still all zeros.
    EXPECT_TRUE(same_bytes(destination, ByteBuffer::zeroed(size + 1)));

    destination.resize(size);
    EXPECT_TRUE(zlib_decompress_into(stream, destination).value());
    EXPECT_TRUE(same_bytes(destination, planes));
    EXPECT_TRUE(zlib_decompress_into(stream, destination, 4).value());
    EXPECT_TRUE(same_bytes(destination, elements));
  }
}

}  // namespace
}  // namespace zop
