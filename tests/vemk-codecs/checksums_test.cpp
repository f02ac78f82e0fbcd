/*
 * Compares the checksums with Python, xz and zstd, which compute them independently, and then with
 * themselves. A checksum passed back in as the second argument continues over the next bytes, so
 * any split of the data must give the result of a single pass.
 */
#include "vemk-codecs/checksums.h"

#include "support/codec_testing.h"

namespace zop {
namespace {

TEST(Checksums, AgreeWithPythonAtEveryShortLengthAndOnLongInputs) {
  ByteBuffer data = noise_bytes(9000);
  data.append(20'000, 0xFF);  // the worst case for Adler-32's sums
  ByteBuffer ours;
  // Adds 4 + 4 + 32 bytes for each input, in the order in which the Python expression joins them.
  const auto add = [&](Bytes bytes) {
    ours.append_le(crc32(bytes));
    ours.append_le(adler32(bytes));
    ours.append(sha256(bytes));
  };
  for (size_t size = 0; size < 300; ++size) add(data.bytes().first(size));
  add(data);
  EXPECT_TRUE(same_bytes(ours, pipe_through_python("zlib, hashlib, struct", R"(b"".join(
      struct.pack("<II", zlib.crc32(part), zlib.adler32(part)) + hashlib.sha256(part).digest()
      for part in [data[:size] for size in range(300)] + [data]))",
                                                   data)));
}

TEST(Checksums, Crc64AgreesWithXz) {
  EXPECT_EQ(crc64(as_bytes("123456789")), 0x995DC9BBDF1939FAu);
  const ByteBuffer data = noise_bytes(1000);
  const ByteBuffer stream = pipe_through("xz --check=crc64", data);
  // An xz stream ends in a 12-byte footer, whose bytes 4 to 7 hold the index size as a quarter of
  // it less one: a stored 1 means 8 bytes. The block's CRC-64 lies just before the index.
  const size_t index_size = 4 * (size_t{load_le<uint32_t>(stream.end() - 8)} + 1);
  EXPECT_EQ(crc64(data), load_le<uint64_t>(stream.end() - 12 - index_size - 8));
}

TEST(Checksums, Xxh64AgreesWithZstd) {
  EXPECT_EQ(xxh64({}), 0xEF46DB3751D8E999u);
  for (const size_t size : {1, 4, 15, 31, 32, 63, 1000}) {
    const ByteBuffer data = noise_bytes(size);
    const ByteBuffer frame = pipe_through("zstd --check", data);
    // A zstd frame ends with the low four bytes of the content's XXH64.
    EXPECT_EQ(static_cast<uint32_t>(xxh64(data)), load_le<uint32_t>(frame.end() - 4)) << size;
  }
}

TEST(Checksums, ContinueOverAnySplit) {
  const ByteBuffer data = noise_bytes(400);
  // The split runs up to the size itself, so that either part may be empty.
  for (size_t split = 0; split <= data.size(); ++split) {
    const Bytes first = data.bytes().first(split);
    const Bytes second = data.bytes().subspan(split);
    EXPECT_EQ(crc32(second, crc32(first)), crc32(data));
    EXPECT_EQ(crc64(second, crc64(first)), crc64(data));
    EXPECT_EQ(adler32(second, adler32(first)), adler32(data));
    // The first part's byte sum counts once more for every byte that follows, hence the second
    // part's length.
    EXPECT_EQ(adler32_combine(adler32(first), adler32(second), second.size()), adler32(data));
  }
}

TEST(Checksums, ParallelAdler32IsTheSerialOne) {
  const ByteBuffer data = noise_bytes(8 * MIB + 1);
  EXPECT_EQ(adler32_parallel(data, 3), adler32(data));
}

}  // namespace
}  // namespace zop
