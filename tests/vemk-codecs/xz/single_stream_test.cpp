/*
 * Checks the two single-stream LZMA containers, .lzma and .lzip, in both directions against the
 * stock xz and lzip tools, then their headers, trailers and limits. Fault tests take a valid
 * stream, overwrite a few bytes at a known offset and compare the exact error text. The .lzma
 * format has no checksum, so its damage test bounds only the output size, while .lzip must detect
 * the damage.
 */
#include "support/codec_testing.h"
#include "vemk-codecs/xz/xz.h"

namespace zop {
namespace {

/// `stream` with the bytes from `position`, which counts from the end when negative, replaced.
ByteBuffer patched(Bytes stream, ptrdiff_t position, const std::string& hex) {
  ByteBuffer copy(stream);
  // The bytes are overwritten in place, so the length stays the same and the replacement must fit
  // before the end.
  copy_bytes((position < 0 ? copy.end() : copy.begin()) + position, from_hex(hex));
  return copy;
}

// A version 1 member ends in a CRC of 4 bytes, a data size of 8 and a member size of 8. Version 0
// lacks the member size, hence the cut, and its version byte at offset 4 is 0.
ByteBuffer as_version_0(Bytes lzip_member) { return patched(lzip_member.first(lzip_member.size() - 8), 4, "00"); }

TEST(LzmaAndLzip, StockReadsWhatWeWrite) {
  for (const auto& [name, bytes] : small_samples()) {
    for (const int level : {1, 6, 9}) {
      SCOPED_TRACE(testing::Message() << name << " at " << level);
      const ByteBuffer lzma = lzma_compress(bytes, level).value();
      EXPECT_TRUE(same_bytes(pipe_through("xz -d -F lzma", lzma), bytes));
      EXPECT_TRUE(same_bytes(lzma_decompress(lzma), bytes));
      EXPECT_TRUE(same_bytes(pipe_through("lzip -d", lzip_compress(bytes, level).value()), bytes));
    }
  }
}

TEST(LzmaAndLzip, WeReadWhatStockWrites) {
  for (const auto& [name, bytes] : small_samples()) {
    for (const std::string level : {"-0", "-6", "-9"}) {
      SCOPED_TRACE(testing::Message() << name << " at " << level);
      EXPECT_TRUE(same_bytes(lzma_decompress(pipe_through("xz -F lzma " + level, bytes)), bytes));
      EXPECT_TRUE(same_bytes(lzip_decompress(pipe_through("lzip " + level, bytes)), bytes));
    }
  }
}

TEST(LzmaAndLzip, MegabytesOfZerosComeBackWhole) {
  const ByteBuffer zeros = ByteBuffer::zeroed(4 * MIB + 1);
  EXPECT_TRUE(same_bytes(lzma_decompress(pipe_through("xz -0 -F lzma", zeros)), zeros));
  EXPECT_TRUE(same_bytes(lzip_decompress(lzip_compress(zeros, 6).value()), zeros));

  // Stock xz would not recognise a dictionary of 5 MiB.
  const ByteBuffer lzma = lzma_compress(zeros, 6).value();
  // The dictionary size follows the properties byte. Stock xz, when it has to detect the format
  // itself as on the next line, accepts only sizes of the form 2^n or 2^n + 2^(n-1); 6 MiB is 4 +
  // 2.
  EXPECT_EQ(load_le<uint32_t>(lzma.data() + 1), 6 * MIB);
  EXPECT_TRUE(same_bytes(pipe_through("xz -d", lzma), zeros));
}

TEST(LzmaAndLzip, RefuseInputsBeyondTheirPositions) {
  const ByteBuffer untouched = ByteBuffer::zeroed(UINT32_MAX);
  EXPECT_EQ(error_of(lzma_compress(untouched, 1)), "the input is too large for an LZMA stream");
  EXPECT_EQ(error_of(lzip_compress(untouched, 1)), "the input is too large for an LZMA stream");
}

TEST(LzmaFile, HeaderDecidesTheSizeOrTheFault) {
  const ByteBuffer text = text_bytes(5000);
  const ByteBuffer stream = lzma_compress(text, 6).value();
  // After the properties byte come the dictionary, 0x1800 = 6144 bytes, the smallest such size
  // that holds 5000, and the content size, 0x1388 = 5000, in eight bytes.
  EXPECT_TRUE(same_bytes(stream.bytes().first(13), from_hex("5D 00180000 8813000000000000")));
  // A nonzero size in the header wins over the argument. With a header size of 0, as on the next
  // line, the argument decides and decoding stops after 10 bytes.
  EXPECT_TRUE(same_bytes(lzma_decompress(stream, 10), text));
  EXPECT_TRUE(same_bytes(lzma_decompress(patched(stream, 5, "0000"), 10), text.bytes().first(10)));

  const ByteBuffer two_gib = patched(stream, 5, "00000080");
  EXPECT_EQ(error_of(lzma_decompress(two_gib)), "the .lzma size is beyond the limit");
  // Raising the limit to 2 GiB lets the declared size pass, and the fault is then found in the
  // data, which end too soon.
  EXPECT_EQ(error_of(lzma_decompress(two_gib, 2 * GIB)), "corrupt .lzma data");
  EXPECT_EQ(error_of(lzma_decompress(patched(stream, 5, "FFFFFFFFFFFFFFFF"))), "corrupt .lzma data");
  EXPECT_EQ(error_of(lzma_decompress(stream.bytes().first(12))), "not an .lzma stream");
  // Properties pack three values as (pb * 5 + lp) * 9 + lc, at most (4 * 5 + 4) * 9 + 8 = 224, so
  // E1 = 225 is the first invalid byte.
  EXPECT_EQ(error_of(lzma_decompress(patched(stream, 0, "E1"))), "the .lzma properties are not valid");
  EXPECT_EQ(error_of(lzma_decompress(patched(stream, 1, "01000040"))), "the .lzma dictionary is beyond the limit");
}

TEST(LzmaFile, SurvivesDamage) {
  const ByteBuffer bytes = repeat_bytes(3000);
  const ByteBuffer stream = lzma_compress(bytes, 6).value();
  // There is no checksum, and the last byte may not be needed.
  for_each_truncation(stream.bytes().first(stream.size() - 1), [](Bytes prefix) {
    EXPECT_EQ(error_of(lzma_decompress(prefix)), prefix.size() < 13 ? "not an .lzma stream" : "corrupt .lzma data");
  });
  for_each_damage(stream, [](Bytes damaged) {
    if (const auto decoded = lzma_decompress(damaged)) {
      // Damage may go unnoticed, but the output must never exceed the size in the header at offset
      // 5.
      EXPECT_LE(decoded->size(), load_le<uint64_t>(&damaged[5]));
    }
  });
}

TEST(Lzip, ReadsMembersOfBothVersionsAndAnySize) {
  ByteBuffer file;
  ByteBuffer content;
  for (const size_t size : {70'000, 0, 1, 500, 65'536}) {
    const ByteBuffer text = text_bytes(size, size);
    const ByteBuffer member = pipe_through("lzip", text);
    // Each text goes in twice, first as a version 0 member and then as version 1, so the content
    // is appended twice as well.
    file.append(as_version_0(member).bytes());
    file.append(member.bytes());
    content.append(text.bytes());
    content.append(text.bytes());
  }
  EXPECT_TRUE(same_bytes(lzip_decompress(file), content));
  EXPECT_TRUE(same_bytes(lzip_decompress(file, content.size()), content));
}

TEST(Lzip, NamesEachFault) {
  const ByteBuffer member = lzip_compress(text_bytes(5000), 1).value();
  // 0D stands for a dictionary of 2^13 = 8192 bytes, the smallest power of two that holds 5000.
  EXPECT_TRUE(same_bytes(member.bytes().first(6), from_hex("4C5A4950 01 0D")));
  const auto error_with = [&](ptrdiff_t position, const std::string& hex) {
    return error_of(lzip_decompress(patched(member, position, hex)));
  };
  EXPECT_EQ(error_with(0, "6C"), "not an .lzip stream");
  EXPECT_EQ(error_with(4, "02"), "not an .lzip stream");
  // The low five bits are an exponent and the high three count sixteenths to subtract. 3E means
  // 2^30 less one sixteenth, 960 MiB, which is allowed; 1F means 2^31, which is not.
  EXPECT_EQ(error_with(5, "3E"), "no error");
  EXPECT_EQ(error_with(5, "1F"), "the .lzip dictionary is beyond the limit");
  EXPECT_EQ(error_with(-20, "00000000"), "the .lzip trailer does not match");
  EXPECT_EQ(error_with(-16, "89"), "the .lzip trailer does not match");
  // A member has at least 6 bytes of header and 20 of trailer. A size of 0x1A = 26 could thus fit
  // but is wrong here, while 25 is impossible and 0xFFFF is more than the file holds.
  EXPECT_EQ(error_with(-8, "1A00"), "the .lzip trailer does not match");
  EXPECT_EQ(error_with(-8, "1900"), "the .lzip member size does not fit");
  EXPECT_EQ(error_with(-8, "FFFF"), "the .lzip member size does not fit");

  EXPECT_EQ(error_of(lzip_decompress({})), "not an .lzip stream");
  EXPECT_EQ(error_of(lzip_decompress(member.bytes().first(100))), "corrupt .lzip data");
  EXPECT_EQ(error_of(lzip_decompress(member.bytes().first(member.size() - 1))), "the .lzip member is truncated");
  ByteBuffer with_garbage(member.bytes());
  with_garbage.append("garbage");
  // Whatever follows a member is read as another member, so trailing bytes are refused.
  EXPECT_EQ(error_of(lzip_decompress(with_garbage)), "not an .lzip stream");
}

TEST(Lzip, CatchesDamage) {
  const ByteBuffer bytes = repeat_bytes(6000);
  expect_damage_is_caught(pipe_through("lzip", bytes), bytes, [](Bytes stream) { return lzip_decompress(stream); });
}

}  // namespace
}  // namespace zop
