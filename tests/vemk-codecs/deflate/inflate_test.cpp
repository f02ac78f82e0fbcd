#include "vemk-codecs/deflate/inflate.h"

#include <fstream>
#include <functional>
#include <optional>
#include <sstream>

#include "support/codec_testing.h"
#include "vemk-codecs/bit_writer.h"
#include "vemk-codecs/deflate/compress.h"

namespace zop {
namespace {

/// Packs fields: "5:3" is the number 5 in 3 bits, and "011" a Huffman code.
ByteBuffer from_fields(const std::string& fields) {
  ByteBuffer bytes = ByteBuffer::zeroed(100);
  BitWriter writer(bytes.data());
  std::istringstream words(fields);
  for (std::string word; words >> word;) {
    if (const size_t colon = word.find(':'); colon != std::string::npos) {
      writer.write(std::stoul(word), static_cast<unsigned>(std::stoul(word.substr(colon + 1))));
    } else {
      for (const char bit : word) writer.write(bit == '1', 1);
    }
  }
  bytes.resize(static_cast<size_t>(writer.align() - bytes.data()));
  return bytes;
}

CodecResult<ByteBuffer> joined(const CodecResult<InflatePieces>& decoded) {
  if (!decoded) return std::unexpected(decoded.error());
  ByteBuffer bytes;
  for (const ByteBuffer& piece : decoded->pieces) bytes.append(piece.bytes());
  return bytes;
}

// The sanitizers keep freed memory aside for a while, so that there the peak says little of what was held at once.
#if defined(__SANITIZE_ADDRESS__) || defined(__SANITIZE_THREAD__)
constexpr bool PEAK_TELLS_WHAT_IS_HELD = false;
#else
constexpr bool PEAK_TELLS_WHAT_IS_HELD = true;
#endif

/// Runs `work`, and tells how far the memory that the process holds rose meanwhile, where that can be known.
std::optional<size_t> peak_growth(const std::function<void()>& work) {
  const auto kib_of = [](std::string_view field) {
    std::ifstream status("/proc/self/status");
    for (std::string line; std::getline(status, line);) {
      if (line.starts_with(field)) return std::stoul(line.substr(field.size()));
    }
    return 0UL;
  };
  // This sets the peak back to what is held now.
  std::ofstream("/proc/self/clear_refs") << "5" << std::flush;
  const size_t before = kib_of("VmRSS:");
  const bool known = PEAK_TELLS_WHAT_IS_HELD && before > 0 && kib_of("VmHWM:") <= before + 1024;
  work();
  if (!known) return std::nullopt;
  return (kib_of("VmHWM:") - before) * KIB;
}

TEST(Inflate, NamesEachFaultWithOrWithoutBytesAfterIt) {
  const std::string fixed = "1:1 1:2 ";
  const std::string letter_a = "10010001 ";
  // 258 literal and length symbols and one distance, their lengths coded as: 0 for 1, 10 for 0, 11 for many zeros.
  const std::string dynamic = "1:1 2:2 1:5 0:5 14:4 0:3 0:3 2:3 2:3 0:39 1:3 ";
  const std::string no_literals = dynamic + "11 127:7 11 107:7 ";
  const std::pair<std::string, std::string> cases[] = {
      {fixed + letter_a + "0000001 00000 0000000", "aaaa"},
      {fixed + letter_a + "11000100 31:5 00000 0000000", std::string(259, 'a')},
      {no_literals + "0 0 10 0", ""},
      {no_literals + "0 0 10 1", "an invalid Huffman code"},
      {fixed + letter_a + "0000001 11110", "an invalid Huffman code"},
      {fixed + letter_a + "0000001 00001", "a distance before the start of the data"},
      {fixed + letter_a + "11000110", "an invalid length symbol"},
      {"1:1 3:2", "an invalid block type"},
      {"1:1 0:7 1:16 0:16", "a stored block's length check failed"},
      {"1:1 0:7 99:16 65436:16", "the compressed data ends too early"},
      {"1:1 2:2 30:5 0:5 0:4", "too many Huffman codes"},
      {"1:1 2:2 0:5 30:5 0:4", "too many Huffman codes"},
      {"1:1 2:2", "an invalid Huffman code"},
      {"1:1 2:2 0:14 1:3 1:3 1:3 0:3", "an invalid code-length code"},
      {"1:1 2:2 0:14 1:3 0:9 0", "a repeat with nothing before it"},
      {dynamic + "11 127:7 11 111:7", "code lengths run past their count"},
      {dynamic + "11 127:7 11 110:7", "a block without an end code"},
      {dynamic + "0 11 127:7 11 106:7 0 0 10", "invalid Huffman code lengths"},
  };
  for (const auto& [fields, expected] : cases) {
    // Bytes after the stream, and room for the output, lead into the fast loop.
    for (const size_t padding : {0, 40}) {
      ByteBuffer stream = from_fields(fields);
      const size_t size = stream.size();
      stream.append(padding, 0);
      ByteBuffer output;
      output.reserve(100 * padding);
      const CodecResult<InflateEnd> end = inflate(stream, output);
      EXPECT_EQ(end ? std::string(output.text()) : end.error().message, expected) << fields;
      EXPECT_TRUE(!end || end->offset == size) << fields;
    }
  }
}

TEST(Inflate, StopsOneLongestMatchPastItsLimit) {
  for (const ByteBuffer& data : {ByteBuffer::zeroed(5000), noise_bytes(5000), text_bytes(5000)}) {
    ByteBuffer stream;
    deflate_chunk(data, 6, true, stream);
    stream.append(40, 0);
    EXPECT_TRUE(same_bytes(joined(serial_inflate(stream, 5000 - 258, MIB)), data));
    EXPECT_EQ(error_of(serial_inflate(stream, 5000 - 259, MIB)), "the decompressed data exceed the size limit");
  }
}

TEST(Inflate, GrowsOnlyByTheRoomThatItIsGranted) {
  for (const ByteBuffer& data : {ByteBuffer::zeroed(300'000), noise_bytes(300'000), text_bytes(300'000)}) {
    ByteBuffer stream;
    deflate_chunk(data, 6, true, stream);
    for (const size_t room : {SIZE_MAX, data.size() / 2}) {
      size_t granted = 0;
      const auto take_room = [&](size_t bytes) {
        if (bytes > room - granted) return false;
        granted += bytes;
        return true;
      };
      ByteBuffer output;
      const CodecResult<InflateEnd> end = inflate(stream, output, {.take_room = take_room});
      EXPECT_LE(output.size(), granted);
      if (room == SIZE_MAX) {
        EXPECT_TRUE(end && same_bytes(output.bytes(), data));
        EXPECT_LT(granted, data.size() + 2 * INFLATE_ROOM_STEP);
      } else {
        EXPECT_EQ(error_of(end), "the decompressed data exceed the size limit");
      }
    }
  }
}

TEST(ParallelInflate, DecodesWhateverTheMarkersTurnOutToBe) {
  constexpr size_t HINT = 2 * MIB;  // enough to make even a small stream parallel
  ByteBuffer data = text_bytes(300'000);
  for (size_t offset = 0; offset < data.size(); offset += 7001) store_le<uint32_t>(&data[offset], 0xFFFF0000);
  const auto flushed = [&](const std::string& level, const std::string& flushes) {
    return pipe_through_python("zlib",
                               "(lambda z: b\"\".join(z.compress(data[i * 5000:][:5000]) + z.flush(" + flushes +
                                   ") for i in range(60)) + z.flush())(zlib.compressobj(" + level + ", wbits=-15))",
                               data);
  };
  const Sample streams[] = {
      {"independent pieces", flushed("6", "zlib.Z_FULL_FLUSH")},
      {"matches across markers", flushed("6", "zlib.Z_SYNC_FLUSH")},
      {"some of each", flushed("6", "zlib.Z_SYNC_FLUSH if i % 3 else zlib.Z_FULL_FLUSH")},
      {"false markers among true ones", flushed("0", "zlib.Z_SYNC_FLUSH")},
      {"false markers only", flushed("0", "zlib.Z_NO_FLUSH")},
      {"no markers", flushed("6", "zlib.Z_NO_FLUSH")},
  };
  for (const auto& [name, stream] : streams) {
    SCOPED_TRACE(name);
    ByteBuffer twice(stream.bytes());
    twice.append(stream.bytes());
    const CodecResult<InflatePieces> decoded = parallel_inflate(twice, data.size(), HINT);
    ASSERT_TRUE(same_bytes(joined(decoded), data));
    EXPECT_EQ(decoded->consumed, stream.size());
    EXPECT_EQ(error_of(parallel_inflate(stream, data.size() - 259, HINT)),
              "the decompressed data exceed the size limit");
    EXPECT_EQ(error_of(parallel_inflate(stream.bytes().first(stream.size() * 2 / 3), 0, HINT)),
              error_of(serial_inflate(stream.bytes().first(stream.size() * 2 / 3))));
  }
}

TEST(ParallelInflate, HoldsLittleMoreThanTheOutputWhenFalseMarkersLeadToBombs) {
  // Stored blocks whose bytes are a marker and a stream that expands a thousandfold. To a decode that starts after
  // the marker, each block stands for far more than the whole true output.
  ByteBuffer block(from_hex("0000FFFF"));
  deflate_chunk(ByteBuffer::zeroed(16 * MIB), 9, true, block);
  ASSERT_LT(block.size(), 60'000);
  block.append(60'000 - block.size(), 'z');
  ByteBuffer stream, data;
  for (int i = 0; i < 72; ++i) {
    stream.push_back(0);
    stream.append_le(static_cast<uint16_t>(block.size()));
    stream.append_le(static_cast<uint16_t>(~block.size()));
    stream.append(block.bytes());
    data.append(block.bytes());
  }
  stream.append(from_hex("01 0000 FFFF"));
  // The first decode also starts the threads and fills their heaps.
  ASSERT_TRUE(parallel_inflate(stream, 0, data.size()));
  // The limit of a caller that knows the size, the size that a stream announces, and both with a generous limit.
  for (const auto& [limit, size_hint] : {std::pair{data.size(), size_t{0}}, {0, data.size()}, {GIB, data.size()}}) {
    SCOPED_TRACE(testing::Message() << "limit " << limit << ", hint " << size_hint);
    const std::optional<size_t> growth =
        peak_growth([&] { EXPECT_TRUE(same_bytes(joined(parallel_inflate(stream, limit, size_hint)), data)); });
    EXPECT_LT(growth.value_or(0), 4 * data.size() + stream.size() + 32 * MIB);
  }
}

}  // namespace
}  // namespace zop
