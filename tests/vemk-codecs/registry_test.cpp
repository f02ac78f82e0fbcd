/*
 * Checks the layer that picks a codec by name: round trips for each listed method, the leading
 * bytes of each format, error messages, levels and size limits. Calls go through compress,
 * decompress and check_method with the name as text, so the tests see what a caller of the
 * registry sees.
 */
#include "vemk-codecs/registry.h"

#include "support/codec_testing.h"

namespace zop {
namespace {

constexpr std::string_view METHOD_NAMES[] = {"zlib", "gzip", "zstd",   "lz4",     "lz4hc",    "xz",
                                             "lzma", "lzip", "base64", "labelac", "slabelac", "identity"};

TEST(Registry, EveryMethodUndoesItself) {
  const ByteBuffer text = text_bytes(20'000);
  for (const std::string_view method : METHOD_NAMES) {
    SCOPED_TRACE(method);
    EXPECT_TRUE(check_method(method));
    const ByteBuffer packed = compress(method, text).value();
    EXPECT_TRUE(same_bytes(decompress(method, packed), text));
    EXPECT_TRUE(same_bytes(decompress(method, packed, {.expected_size = text.size()}), text));
    // Empty input maps to empty output in both directions, even for formats such as gzip whose
    // streams otherwise begin with a header.
    EXPECT_TRUE(same_bytes(compress(method, {}), {}));
    EXPECT_TRUE(same_bytes(decompress(method, {}), {}));
  }
}

TEST(Registry, NamesSelectTheirFormats) {
  // The value is only a prefix of the output for "abc". For lz4 it is the whole block, a token for
  // three literals and the letters; for base64 it spells "YWJj".
  const std::pair<std::string_view, std::string> cases[] = {
      {"zlib", "78"},
      {"gzip", "1F8B"},
      {"zstd", "28B52FFD"},
      {"lz4", "30 616263"},
      {"xz", "FD377A585A"},
      {"lzma", "5D"},
      {"lzip", "4C5A4950"},
      {"base64", "59574A6A"},
      {"labelac", "01 01 03 01"},
      {"slabelac", "02 01 03 01"},
      {"identity", "616263"},
  };
  for (const auto& [method, start] : cases) {
    EXPECT_TRUE(compress(method, as_bytes("abc")).value().text().starts_with(from_hex(start).text())) << method;
  }
}

TEST(Registry, RefusesOtherNamesEvenWithoutData) {
  // Names match exactly, with case and trailing spaces significant. The two blosc2 names are
  // recognised but refused with a message of their own, whereas "blosc" is simply unknown.
  const std::pair<std::string_view, std::string> cases[] = {
      {"", "unknown compression method ''"},
      {"LZ4", "unknown compression method 'LZ4'"},
      {"zlib ", "unknown compression method 'zlib '"},
      {"deflate", "unknown compression method 'deflate'"},
      {"blosc", "unknown compression method 'blosc'"},
      {"blosc2", "the blosc2 codec is not supported"},
      {"blosc2zstd", "the blosc2zstd codec is not supported"},
  };
  for (const auto& [name, message] : cases) {
    EXPECT_EQ(error_of(check_method(name)), message);
    EXPECT_EQ(error_of(compress(name, {})), message);
    EXPECT_EQ(error_of(decompress(name, {})), message);
  }
}

TEST(Registry, LevelsHaveADefaultAndACeiling) {
  ByteBuffer bytes = text_bytes(30'000);
  bytes.append(repeat_bytes(30'000).bytes());
  const struct {
    std::string_view method;
    int usual;
    int highest;
  } cases[] = {{"zlib", 6, 9}, {"gzip", 6, 9}, {"zstd", 3, 19}, {"lz4hc", 8, 12},
               {"xz", 6, 9},   {"lzma", 6, 9}, {"lzip", 6, 9},  {"base64", 1, 3}};
  for (const auto& [method, usual, highest] : cases) {
    SCOPED_TRACE(method);
    const ByteBuffer at_usual = compress(method, bytes, usual).value();
    const ByteBuffer at_highest = compress(method, bytes, highest).value();
    // The two outputs must differ, or the comparisons below could not tell which level was used.
    // Zero and negative levels mean the usual one, and levels above the highest are lowered to it.
    EXPECT_FALSE(same_bytes(at_usual, at_highest));
    EXPECT_TRUE(same_bytes(compress(method, bytes, 0), at_usual));
    EXPECT_TRUE(same_bytes(compress(method, bytes, -5), at_usual));
    EXPECT_TRUE(same_bytes(compress(method, bytes, 1000), at_highest));
  }
}

TEST(Registry, RefusesInputsThatAnLz4BlockCannotHold) {
  // One byte more than 0x7E000000, the largest input of an LZ4 block.
  const ByteBuffer untouched = ByteBuffer::zeroed(0x7E000001);
  for (const char* method : {"lz4", "lz4hc"}) {
    EXPECT_EQ(error_of(compress(method, untouched)), "the input is too large for an LZ4 block");
  }
}

TEST(Registry, LeavesAnOrdinaryMismatchOfSizeToTheCaller) {
  const ByteBuffer text = text_bytes(5000);
  for (const char* method : {"zlib", "gzip", "zstd", "lz4", "lzma", "lzip"}) {
    // For these methods a wrong expected_size is no error: 5000 bytes come back although 4 were
    // announced.
    EXPECT_TRUE(same_bytes(decompress(method, compress(method, text).value(), {.expected_size = 4}), text)) << method;
  }
}

TEST(Registry, AFewBytesCannotClaimGigabytes) {
  // Two GiB of one label, and a frame of 16,384 blocks that each repeat a byte 128 Ki times.
  const ByteBuffer labels = from_hex("01 01 8080808008 01 8080808008 01 07");
  // The header declares 0x80000000 bytes, which the blocks really deliver: 16,384 * 131,072 = 2
  // GiB from 10 + 4 * 16,384 = 65,546 bytes of input. Block header 020010 is an RLE block of
  // 0x20000 bytes, and 030010 is the same with the last-block bit set.
  ByteBuffer frame = from_hex("28B52FFD 80 38 00000080");
  for (int left = 16'384; left > 0; --left) frame.append(from_hex(left > 1 ? "020010 07" : "030010 07").bytes());

  EXPECT_EQ(error_of(decompress("labelac", labels)), "labelac: a malformed header");
  EXPECT_EQ(error_of(decompress("zstd", frame, {.expected_size = 4})), "the decompressed data exceed the size limit");
  // These three treat expected_size as a bound, so 1000 bytes against 999 must fail.
  for (const char* method : {"labelac", "slabelac", "xz"}) {
    EXPECT_FALSE(decompress(method, compress(method, ByteBuffer::zeroed(1000)).value(), {.expected_size = 999}))
        << method;
  }
}

}  // namespace
}  // namespace zop
