/*
 * Checks the zstd decoder with output of the stock tool, with frames written by hand in
 * hexadecimal, and with damaged input. Small helpers wrap a block body in its header and a frame
 * around it, so that a case shows only the bytes that matter. Both entry points are covered:
 * zstd_decompress, which returns a buffer under a size limit, and zstd_decompress_into, which
 * fills a destination of exactly the right size and can undo a shuffle on the way.
 */
#include <fmt/core.h>

#include "support/codec_testing.h"
#include "vemk-codecs/shuffle.h"
#include "vemk-codecs/zstd/zstd.h"

namespace zop {
namespace {

const std::string MAGIC = "28b52ffd ";
// A descriptor of 00 declares neither content size nor checksum, and the second 00 is the window
// byte.
const std::string UNSIZED = MAGIC + "00 00 ";
// A skippable frame: its magic number, a length of 2, and two bytes that the decoder must pass
// over.
const std::string SKIPPABLE = "5a2a4d18 02000000 abcd ";

/// A compressed block with its header, in hexadecimal.
std::string block(const std::string& body, bool is_last = true) {
  // The header packs the size, the block type (2, compressed, seen here as 4) and the last-block
  // bit. A body of 3 bytes gives 24 | 4 | 1 = 0x1d, written 1d0000. Only two of the three bytes
  // are filled in, so a body may have at most 8191 bytes.
  const size_t header = from_hex(body).size() << 3 | 4 | is_last;
  return fmt::format("{:02x}{:02x}00 {} ", header & 255, header >> 8, body);
}

std::string frame(const std::string& block_body) { return UNSIZED + block(block_body); }

CodecResult<ByteBuffer> decode_hex(const std::string& hex) { return zstd_decompress(from_hex(hex).bytes()); }

TEST(ZstdDecode, ReadsWhatTheStockToolWrites) {
  for (const Sample& sample : small_samples()) {
    const Bytes bytes = sample.bytes.bytes();
    for (const std::string& options :
         {std::string("--fast=3"), std::string("-1 --no-check"), std::string("-9"),
          fmt::format("-19 --stream-size={}", bytes.size()), std::string("-3 --target-compressed-block-size=300")}) {
      SCOPED_TRACE(fmt::format("{}, {}", sample.name, options));
      const ByteBuffer packed = pipe_through("zstd -c " + options, bytes);
      EXPECT_TRUE(same_bytes(zstd_decompress(packed.bytes()), bytes));
      // The size must be exact for this entry point, so it is taken from the sample.
      std::vector<uint8_t> destination(bytes.size());
      EXPECT_TRUE(zstd_decompress_into(packed.bytes(), destination));
      EXPECT_TRUE(same_bytes(destination, bytes));
    }
  }
  const ByteBuffer large = large_sample();
  EXPECT_TRUE(same_bytes(zstd_decompress(pipe_through("zstd -c -6", large.bytes()).bytes()), large.bytes()));
}

// In the blocks below, modes 54 give each field a single code: those of the literal length, offset and match length.
TEST(ZstdDecode, ReadsHandMadeFrames) {
  // In "18 616263 01 54 020201 05", 18 announces three raw literals and 01 one sequence. Its codes
  // mean 2 literals, an offset with two extra bits, and a match of 4. Byte 05 is binary 101: the
  // end mark, then 01, which makes the offset value 4 + 1 = 5 and the distance 5 - 3 = 2. So "ab"
  // is followed by "abab", and the literal left over gives "abababc". A two-byte content size is
  // stored less 256, so 0000 declares 256.
  const std::pair<std::string, std::string> cases[] = {
      {"", ""},
      {SKIPPABLE + UNSIZED + "090000 61" + SKIPPABLE + UNSIZED + "130000 62" + SKIPPABLE, "abb"},
      {UNSIZED + "020000 61 010000", ""},
      {MAGIC + "31 00 01 090000 61", "a"},
      {MAGIC + "60 0000 030800 61", std::string(256, 'a')},
      {MAGIC + "e0 ffffffffffffffff 090000 61", "a"},
      {UNSIZED + "030010 61", std::string(128 * KIB, 'a')},
      {frame("19 61 00"), "aaa"},
      {frame("18 616263 01 54 020201 05"), "abababc"},
      {UNSIZED + block("10 6162 01 54 020201 05", false) + block("10 6364 01 fc 04"), "abababcddddd"},
      {frame("42c000 8010 16 00"), std::string("\0\1\1\0", 4)},
      {UNSIZED + block("12c000 8010 02 00", false) + block("134000 03 00"), std::string("\0\1", 2)},
      {frame("660003 8010 010001000100 04050601 00"), std::string("\0\0\0\1\1\0", 6)},
  };
  for (const auto& [hex, content] : cases) EXPECT_TRUE(same_bytes(decode_hex(hex), as_bytes(content))) << hex;
}

TEST(ZstdDecode, NamesEachFault) {
  // Many cases are a valid stream with one detail changed. Where 05 held exactly the two bits
  // needed, 0a holds three and 01 none. A match code of 34 means 65,539 plus 16 bits: with fcff
  // that is 131,071, and two literals push the block one byte past 128 KiB. In the last case the
  // distance of 3 would reach the byte of the frame before, which a match may not do.
  const std::pair<std::string, std::string> cases[] = {
      {UNSIZED + "010000 0000", "a truncated frame"},
      {UNSIZED + "010000 00000000", "not a zstd frame"},
      {"502a4d18 02000000 00", "a truncated skippable frame"},
      {MAGIC, "a truncated frame header"},
      {MAGIC + "80 00 000000", "a truncated frame header"},
      {MAGIC + "08", "a reserved frame header bit is set"},
      {MAGIC + "02 00 0001", "frames that need a dictionary are not supported"},
      {UNSIZED + "0100", "a truncated block header"},
      {UNSIZED + "070000", "a reserved block type"},
      {UNSIZED + "0b0010 61", "a block larger than 128 KiB"},
      {UNSIZED + "030000", "a truncated RLE block"},
      {UNSIZED + "110000 61", "a truncated block"},
      {MAGIC + "20 00 090000 61", "the frame's content size does not match"},
      {MAGIC + "24 00 010000 99e9d8", "a truncated content checksum"},
      {MAGIC + "24 00 010000 99e9d850", "the content checksum does not match"},

      {frame(""), "a missing literals section"},
      {frame("0c00"), "a truncated literals header"},
      {frame("0e000000"), "a truncated literals header"},
      {frame("1d0020 61 00"), "literals larger than a block"},
      {frame("12c000 8010"), "literals larger than a block"},
      {frame("10 61"), "truncated raw literals"},
      {frame("11"), "truncated RLE literals"},
      {frame("12c000 8010 02 00") + frame("134000 03 00"), "literals reuse a Huffman tree that does not exist"},
      {frame("66c000 8010 00"), "a truncated jump table"},
      {frame("660002 8010 010000000000"), "a jump table past its data"},
      {frame("560003 8010 010001000100 04050601"), "too few literals for four streams"},

      {frame("120000"), "a missing Huffman tree"},
      {frame("128000 8210"), "a truncated Huffman tree"},
      {frame("124000 00"), "a truncated Huffman tree"},
      {frame("12c000 02 f003"), "Huffman weights without data"},
      {frame("124001 04 f003 ffff"), "too many Huffman weights"},
      {frame("128000 80c0"), "a Huffman weight above 11"},
      {frame("128000 8000"), "a Huffman tree without symbols"},
      {frame("128000 81b1"), "Huffman weights that do not complete a tree"},
      {frame("128000 81bb"), "Huffman codes longer than 11 bits"},
      {frame("12c000 8010 00"), "a bit stream without its end mark"},
      {frame("12c000 8010 04"), "a Huffman stream with bits left over or missing"},
      {frame("12c000 8010 01"), "a Huffman stream with bits left over or missing"},

      {frame("00"), "a missing sequences section"},
      {frame("00 ff00"), "a truncated sequence count"},
      {frame("00 00 00"), "bytes after a block without sequences"},
      {frame("00 01"), "missing sequence modes"},
      {frame("00 01 01"), "reserved sequence mode bits are set"},
      {frame("00 01 40 24"), "a bad RLE sequence symbol"},
      {frame("00 01 c0"), "a sequence table repeats one that does not exist"},
      {frame("00 01 20 04"), "an FSE accuracy above the limit"},
      {frame("00 01 80 00"), "a table description runs past its data"},
      {frame("00 01 80 10feffff0100"), "an invalid FSE table description"},
      {frame("10 6162 01 54 020201 0a"), "a sequence stream with bits left over or missing"},
      {frame("10 6162 01 54 020201 01"), "a sequence stream with bits left over or missing"},
      {frame("00 01 54 000100 03"), "a repeat offset of zero"},
      {frame("10 6162 01 54 030201 05"), "sequences use more literals than the block has"},
      {frame("08 61 01 54 010034 fdff01"), "a block that decodes to more than 128 KiB"},
      {frame("10 6162 01 54 010034 fcff01"), "a block that decodes to more than 128 KiB"},
      {UNSIZED + "090000 61" + frame("10 6162 01 54 020201 06"), "a match before the start of the frame"},
  };
  for (const auto& [hex, fault] : cases) EXPECT_EQ(error_of(decode_hex(hex)), "zstd: " + fault) << hex;
}

TEST(ZstdDecode, ReadsSequencesWithMoreBitsThanOneRefill) {
  // Each of the far matches has 15 extra bits of literal length, 15 of match length and 21 of offset.
  const ByteBuffer base = noise_bytes(3 * MIB);
  ByteBuffer bytes(base.bytes());
  for (size_t i = 0; i < 8; ++i) {
    // Fresh noise gives a long run of literals, and the copy from the base then gives a long match
    // at a distance of about 3 MiB.
    bytes.append(noise_bytes(40'000 + i, i + 2).bytes());
    bytes.append(base.bytes().subspan(i * 50'000, 40'000 + i));
  }
  const ByteBuffer packed = pipe_through("zstd -c --long=23", bytes.bytes());
  // The eight copies come to 320,028 bytes and noise does not compress, so a saving above 300,000
  // shows that the far matches were really used.
  ASSERT_LT(packed.size(), bytes.size() - 300'000);
  EXPECT_TRUE(same_bytes(zstd_decompress(packed.bytes()), bytes.bytes()));
}

TEST(ZstdDecode, CatchesDamage) {
  ByteBuffer bytes = text_bytes(1500);
  bytes.append(repeat_bytes(3000).bytes());
  const ByteBuffer sized = zstd_compress(bytes.bytes(), 3);
  // The stock tool reads from a pipe and cannot know the size in advance, so this stream covers
  // frames without a declared size.
  const ByteBuffer unsized = pipe_through("zstd -c -19 --target-compressed-block-size=300", bytes.bytes());
  for (const Bytes stream : {sized.bytes(), unsized.bytes()}) {
    expect_damage_is_caught(stream, bytes.bytes(), [](Bytes input) { return zstd_decompress(input); });
    for_each_damage(stream, [&](Bytes input) {
      std::vector<uint8_t> destination(bytes.size());
      // A damaged stream may be accepted only if it still gives the original bytes.
      EXPECT_TRUE(!zstd_decompress_into(input, destination) || same_bytes(destination, bytes.bytes()));
    });
  }
}

TEST(ZstdDecode, KeepsToTheLimit) {
  // Three bytes of content in each form of block: raw, RLE with a declared size, and compressed.
  // The limit applies to each.
  const ByteBuffer raw = from_hex(UNSIZED + "190000 616263");
  const ByteBuffer rle = from_hex(MAGIC + "20 03 1b0000 61");
  const ByteBuffer compressed = from_hex(frame("19 61 00"));
  for (const Bytes input : {raw.bytes(), rle.bytes(), compressed.bytes()}) {
    EXPECT_EQ(error_of(zstd_decompress(input, 3)), "no error");
    EXPECT_EQ(error_of(zstd_decompress(input, 2)), "the decompressed data exceed the size limit");
    for (const size_t size : {0, 2, 3, 4}) {
      std::vector<uint8_t> destination(size);
      // The destination must be filled exactly. One byte too many is refused just like one too
      // few.
      EXPECT_EQ(zstd_decompress_into(input, destination), size == 3) << size;
    }
  }
}

TEST(ZstdDecode, DoesNotBelieveSizesThatTheBlocksCannotHold) {
  // The eight size bytes hold 2^39, while the only block repeats a zero 128 KiB times. Reserving
  // memory for the declared sizes would ask for 2^40 bytes.
  const std::string half_a_terabyte = MAGIC + "e0 0000000080000000 030010 00";
  const ByteBuffer input = from_hex(half_a_terabyte + half_a_terabyte);
  EXPECT_EQ(error_of(zstd_decompress(input.bytes())), "zstd: the frame's content size does not match");
  // Room for just what the two blocks deliver, 2 * 128 KiB, so the refusal has to come from the
  // declared sizes.
  std::vector<uint8_t> destination(256 * KIB);
  EXPECT_FALSE(zstd_decompress_into(input.bytes(), destination, 2));
}

TEST(ZstdDecode, DecodesFramesInParallel) {
  const ByteBuffer elements = large_sample(6 * 750'001);
  const size_t size = elements.size();
  ByteBuffer planes = ByteBuffer::zeroed(size);
  shuffle(elements.bytes(), planes, size / 6, 6);
  ByteBuffer input;
  // Frames of 700,001 bytes do not line up with the planes of 750,001. Each follows a skippable
  // frame and a frame of zero bytes, so the decoder must also place frames that add nothing.
  for (size_t start = 0; start < size; start += 700'001) {
    input.append(from_hex(SKIPPABLE + MAGIC + "20 00 010000").bytes());
    input.append(zstd_compress(piece_of(planes.bytes(), start, 700'001), 1).bytes());
  }
  EXPECT_TRUE(same_bytes(zstd_decompress(input.bytes()), planes.bytes()));

  std::vector<uint8_t> destination(size);
  // Only 6 undoes the shuffle. Zero asks for none, and 4 does not divide the 4,500,006 bytes, so
  // for both the planes come back as they are.
  for (const size_t element_size : {0, 6, 4}) {
    EXPECT_TRUE(zstd_decompress_into(input.bytes(), destination, element_size));
    EXPECT_TRUE(same_bytes(destination, element_size == 6 ? elements.bytes() : planes.bytes())) << element_size;
    // A destination six bytes short is refused at each element size.
    EXPECT_FALSE(zstd_decompress_into(input.bytes(), MutableBytes(destination).subspan(6), element_size));
  }

  // The last byte belongs to the checksum of the last frame, so the fault shows only once that
  // frame's content has been decoded.
  input[input.size() - 1] ^= 1;
  EXPECT_EQ(error_of(zstd_decompress(input.bytes())), "zstd: the content checksum does not match");
  EXPECT_FALSE(zstd_decompress_into(input.bytes(), destination, 6));
}

TEST(ZstdDecode, UnshufflesASmallFrameOfNoDeclaredSize) {
  std::vector<uint8_t> destination(6);
  // 310000 is a last raw block of 6 bytes: 0x31 >> 3 = 6. Its planes "abc" and "ABC" interleave
  // into three elements of two bytes.
  EXPECT_TRUE(zstd_decompress_into(from_hex(UNSIZED + "310000 616263414243").bytes(), destination, 2));
  EXPECT_EQ(as_text(destination), "aAbBcC");
}

}  // namespace
}  // namespace zop
