/*
 * Checks the .xz encoder and decoder against the stock tool, against a tiny stream built by hand,
 * and against damage. The hand-built stream is a struct of hexadecimal parts whose defaults are
 * valid. A test replaces one part by name, and the container checksums are computed again when the
 * bytes are assembled, so the decoder gets past them to the intended fault.
 */
#include "vemk-codecs/xz/xz.h"

#include "support/codec_testing.h"
#include "vemk-codecs/checksums.h"

namespace zop {
namespace {

const std::string FAILED = "xz decompression failed: ";

/// A stream that holds "X", part by part in hexadecimal; `bytes` adds the checksums of the container.
struct Stream {
  std::string magic = "FD377A585A00";
  std::string flags = "00 01";
  // The first byte gives the header size, (2 + 1) * 4 = 12 bytes with its CRC. Then come no flags,
  // filter 21 (LZMA2) with one byte of properties, dictionary code 00, and zeros as padding.
  std::string block_header = "02 00 21 01 00 000000";
  // An uncompressed chunk that resets the dictionary, its size less one, the letter X, and the end
  // mark.
  std::string chunks = "01 0000 58 00";
  // Pads the block to a multiple of four: 12 bytes of header and 5 of chunks make 17, so three
  // zeros follow.
  std::string padding = "000000";
  std::string check = "4B36B2B7";
  // One record: an unpadded size of 12 + 5 + 4 = 21 = 0x15, which leaves out the padding, and one
  // byte of content. A test that changes the block's length must change this too if it expects
  // success.
  std::string index = "00 01 15 01";
  // The index size is stored as a count of four-byte units less one: (1 + 1) * 4 = 8, the index
  // and its CRC. The flags repeat those of the stream header.
  std::string footer = "01000000 00 01";
  std::string end = "595A";

  ByteBuffer bytes() const {
    ByteBuffer out = from_hex(magic);
    const auto append_with_crc = [&](const std::string& part) {
      out.append(from_hex(part).bytes());
      out.append_le(crc32(from_hex(part)));
    };
    append_with_crc(flags);
    append_with_crc(block_header);
    out.append(from_hex(chunks + padding + check).bytes());
    append_with_crc(index);
    // Unlike the other parts, the footer has its CRC in front of the fields it covers.
    out.append_le(crc32(from_hex(footer)));
    out.append(from_hex(footer + end).bytes());
    return out;
  }
};

TEST(Xz, StockReadsWhatWeWrite) {
  for (const auto& [name, bytes] : small_samples()) {
    for (const int level : {1, 6, 9}) {
      EXPECT_TRUE(same_bytes(pipe_through("xz -d", xz_compress(bytes, level)), bytes)) << name << " at " << level;
    }
  }
}

TEST(Xz, WeReadWhatStockWrites) {
  for (const auto& [name, bytes] : small_samples()) {
    for (const std::string options :
         {"-0 -C crc32 --block-size=30000", "-6 -C crc64", "-9e -C none", "-1 -C sha256 -T2 --block-size=40000",
          "--delta=dist=2 --delta=dist=256 --lzma2=preset=1,lc=0,lp=4,pb=4"}) {
      EXPECT_TRUE(same_bytes(xz_decompress(pipe_through("xz " + options, bytes)), bytes)) << name << " " << options;
    }
  }
}

TEST(Xz, MegabytesGoBothWays) {
  const ByteBuffer bytes = large_sample(3 * MIB);
  EXPECT_TRUE(same_bytes(pipe_through("xz -d", xz_compress(bytes, 2)), bytes));
  EXPECT_TRUE(same_bytes(xz_decompress(pipe_through("xz -1", bytes)), bytes));
}

TEST(Xz, WritesOneShapeWithTheSmallestDictionaryThatFits) {
  EXPECT_TRUE(same_bytes(xz_compress(as_bytes("X"), 6), Stream().bytes()));
  const struct {
    size_t size;
    int level;
    // Dictionary code, found at offset 16 after 12 bytes of stream header and 4 of block header.
    // Codes 0, 1, 12 and 13 mean 4, 6, 256 and 384 KiB. At level 1 the dictionary stays at 256 KiB
    // although 300,000 bytes would need more; level 2 goes on to 384.
    int code;
  } cases[] = {{4096, 6, 0}, {5000, 6, 1}, {300'000, 1, 12}, {300'000, 2, 13}};
  for (const auto [size, level, code] : cases)
    EXPECT_EQ(xz_compress(ByteBuffer::zeroed(size), level)[16], code) << size;
}

TEST(Xz, StreamsFollowEachOtherUnderOneLimit) {
  ByteBuffer both = Stream().bytes();
  both.append(4, 0);
  both.append(pipe_through("xz -C sha256", as_bytes("YZ")).bytes());
  both.append(8, 0);
  // Zero sets no limit, and a larger value than the content is accepted. A limit of 2 fails in the
  // second stream, since the first has already used one byte of it.
  for (const size_t expected_size : {0, 3, 4})
    EXPECT_TRUE(same_bytes(xz_decompress(both, expected_size), as_bytes("XYZ")));
  EXPECT_EQ(error_of(xz_decompress(both, 2)), FAILED + "corrupt LZMA2 data, or past the size limit");
}

TEST(Xz, SkipsChecksThatItDoesNotKnow) {
  // Check type 2 is reserved with a length of four bytes, so the decoder can step over it without
  // verifying it.
  const Stream stream{.flags = "00 02", .check = "12345678", .footer = "01000000 00 02"};
  EXPECT_TRUE(same_bytes(xz_decompress(stream.bytes()), as_bytes("X")));
}

TEST(Xz, NamesEachFault) {
  // Sizes in these cases are off by as little as one. For example, 40 06 declares 6 compressed
  // bytes where the chunks have 5, and 8100 spends two bytes on the number 1.
  const std::pair<Stream, std::string> cases[] = {
      {{.magic = "000000000000"}, "not an xz stream"},
      {{.flags = "01 01"}, "unsupported stream flags"},
      {{.flags = "00 10"}, "unsupported stream flags"},
      {{.block_header = "02 04 21 01 00 000000"}, "unsupported block flags"},
      {{.block_header = "02 00 21 05 00 000000"}, "a block header is truncated"},
      {{.block_header = "01 00 A1 81"}, "truncated"},
      {{.block_header = "02 01 0A 00 21 01 00 00"}, "unsupported filter 0xA"},
      {{.block_header = "02 00 21 01 29 000000"}, "invalid filter properties"},
      {{.block_header = "02 00 21 00 00 000000"}, "invalid filter properties"},
      {{.block_header = "02 00 03 01 00 000000"}, "invalid filter properties"},
      {{.block_header = "02 01 21 01 00 03 01 00"}, "invalid filter properties"},
      {{.block_header = "02 00 21 01 00 000001"}, "nonzero block header padding"},
      {{.block_header = "02 80 00 21 01 00 0000"}, "corrupt LZMA2 data, or past the size limit"},
      {{.block_header = "02 80 02 21 01 00 0000"}, "a block's size differs from its header's"},
      {{.block_header = "02 40 06 21 01 00 0000"}, "a block's size differs from its header's"},
      {{.padding = "000100"}, "nonzero block padding"},
      {{.check = "00000000"}, "the data does not match its check"},
      {{.index = "00 02 15 01"}, "the index does not match the blocks"},
      {{.index = "00 01 16 01"}, "the index does not match the blocks"},
      {{.index = "00 01 15 02"}, "the index does not match the blocks"},
      {{.index = "00 8100"}, "a size is not minimally encoded"},
      {{.index = "00 FFFFFFFFFFFFFFFFFF"}, "a size is too large"},
      {{.footer = "02000000 00 01"}, "the stream footer does not match the index"},
      {{.footer = "01000000 00 04"}, "the stream footer flags differ from the header's"},
      {{.end = "5959"}, "no stream footer"},
      {{.end = "59"}, "truncated"},
      {{.end = "595A 000000"}, "stream padding is not a multiple of four bytes"},
  };
  for (const auto& [stream, reason] : cases) EXPECT_EQ(error_of(xz_decompress(stream.bytes())), FAILED + reason);

  // A stream without blocks has padding in its index.
  const std::tuple<Bytes, size_t, std::string> flips[] = {
      {as_bytes("X"), 8, "the stream header checksum does not match"},
      {as_bytes("X"), 20, "a block header checksum does not match"},
      {{}, 14, "nonzero index padding"},
      {{}, 16, "the index checksum does not match"},
      {{}, 20, "the stream footer checksum does not match"},
  };
  // Positions 8 and 20 are the first CRC bytes after the 6 + 2 bytes of magic and flags and after
  // the 12 + 8 bytes up to the end of the block header. Without content the index starts at 12,
  // its padding at 14, its CRC at 16 and the footer's at 20.
  for (const auto& [content, position, reason] : flips) {
    ByteBuffer stream = xz_compress(content, 6);
    stream[position] ^= 1;
    EXPECT_EQ(error_of(xz_decompress(stream)), FAILED + reason);
  }
}

TEST(Xz, CatchesDamage) {
  const ByteBuffer bytes = repeat_bytes(6000);
  for (const char* command : {"xz -0 -C crc64", "xz -0 -C sha256 -T2 --block-size=4096"}) {
    expect_damage_is_caught(pipe_through(command, bytes), bytes, [](Bytes stream) { return xz_decompress(stream); });
  }
}

}  // namespace
}  // namespace zop
