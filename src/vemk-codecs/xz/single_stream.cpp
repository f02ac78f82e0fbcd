// An .lzma file is
//     properties (1 byte), dictionary size (4), content size (8; all ones when an end marker tells it), LZMA data
// and an .lzip file is a run of members:
//     "LZIP", version (1), coded dictionary size (1), LZMA data with an end marker,
//     CRC-32 of the content (4), content size (8), and from version 1 on the member's size (8)
// Numbers are little-endian.

#include "lzma/decoder.h"
#include "lzma/encoder.h"
#include "platform/arithmetic.h"
#include "platform/byte_cursor.h"
#include "vemk-codecs/checksums.h"
#include "vemk-codecs/size_limit.h"
#include "vemk-codecs/xz/xz.h"

namespace zop {
namespace {

constexpr size_t MAX_DICT_SIZE = GIB;

constexpr size_t LZMA_HEADER_SIZE = 13;
constexpr uint64_t UNKNOWN_SIZE = UINT64_MAX;

constexpr std::string_view LZIP_MAGIC = "LZIP";
constexpr uint8_t LZIP_VERSION = 1;
constexpr size_t LZIP_HEADER_SIZE = 6;
constexpr size_t LZIP_MAX_WRITTEN_DICT_SIZE = 512 * MIB;

constexpr size_t lzip_trailer_size(uint8_t version) { return version == 0 ? 12 : 20; }

/// The low five bits give a power of two, and the others how many sixteenths of it to take away.
constexpr uint32_t lzip_dict_size(uint8_t code) {
  const uint32_t base = 1U << code % 32;
  return base - base / 16 * (code / 32);
}

CodecResult<void> check_input_size(Bytes input) {
  if (input.size() > lzma::MAX_INPUT_SIZE) return codec_error("the input is too large for an LZMA stream");
  return {};
}

/// Appends a stream that must reach its end marker before `out` grows beyond `limit`; gives the length of the stream.
std::optional<size_t> decode_to_marker(lzma::Properties properties, Bytes input, ByteBuffer& out, size_t limit) {
  // With room for one byte more, content that just fits is followed to its marker.
  const auto end = lzma::Decoder(properties).decode_stream(input, out, saturating_add(limit - out.size(), 1));
  if (!end || !end->at_marker) return std::nullopt;
  return end->consumed;
}

CodecResult<void> read_lzip_member(ByteCursor& input, ByteBuffer& out, size_t limit) {
  const size_t available = input.remaining();
  const std::optional<Bytes> header = input.take(LZIP_HEADER_SIZE);
  if (!header || !as_text(*header).starts_with(LZIP_MAGIC)) return codec_error("not an .lzip stream");
  const uint8_t version = (*header)[4];
  const size_t trailer_size = lzip_trailer_size(version);
  if (version > LZIP_VERSION || input.remaining() < trailer_size) return codec_error("not an .lzip stream");
  if (lzip_dict_size((*header)[5]) > MAX_DICT_SIZE) return codec_error("the .lzip dictionary is beyond the limit");

  const size_t content_start = out.size();
  const std::optional<size_t> data_size = decode_to_marker({}, input.rest(), out, limit);
  if (!data_size || !input.skip(*data_size)) return codec_error("corrupt .lzip data");
  if (input.remaining() < trailer_size) return codec_error("the .lzip member is truncated");

  const Bytes content = out.bytes().subspan(content_start);
  const uint32_t crc = *input.read_le<uint32_t>();
  const uint64_t content_size = *input.read_le<uint64_t>();
  const uint64_t true_member_size = LZIP_HEADER_SIZE + *data_size + trailer_size;
  const uint64_t member_size = version == 0 ? true_member_size : *input.read_le<uint64_t>();
  if (member_size < LZIP_HEADER_SIZE + trailer_size || member_size > available) {
    return codec_error("the .lzip member size does not fit");
  }
  if (crc != crc32(content) || content_size != content.size() || member_size != true_member_size) {
    return codec_error("the .lzip trailer does not match");
  }
  return {};
}

}  // namespace

CodecResult<ByteBuffer> lzma_compress(Bytes input, int level) {
  TRY(check_input_size(input));
  const auto params = lzma::LzmaParams::for_level(level, input.size());
  lzma::Encoder encoder(input, params);
  encoder.encode_all();

  ByteBuffer out;
  out.push_back(params.properties.to_byte());
  // Other readers recognise the format by a round dictionary size.
  out.append_le(static_cast<uint32_t>(lzma::dict_size_of_code(lzma::dict_size_code(params.dict_size))));
  out.append_le<uint64_t>(input.size());
  out.append(encoder.flush());
  return out;
}

CodecResult<ByteBuffer> lzma_decompress(Bytes input, size_t expected_size) {
  if (input.size() < LZMA_HEADER_SIZE) return codec_error("not an .lzma stream");
  ByteCursor header(input);
  const std::optional<lzma::Properties> properties = lzma::Properties::from_byte(*header.read_le<uint8_t>());
  if (!properties) return codec_error("the .lzma properties are not valid");
  if (*header.read_le<uint32_t>() > MAX_DICT_SIZE) return codec_error("the .lzma dictionary is beyond the limit");
  const uint64_t size = *header.read_le<uint64_t>();
  const size_t limit = at_least_default_limit(expected_size);
  if (size != UNKNOWN_SIZE && size > limit) return codec_error("the .lzma size is beyond the limit");

  ByteBuffer out;
  const bool decoded =
      size == UNKNOWN_SIZE
          ? decode_to_marker(*properties, header.rest(), out, limit).has_value()
          : lzma::Decoder(*properties).decode_stream(header.rest(), out, size > 0 ? size : expected_size).has_value();
  if (!decoded) return codec_error("corrupt .lzma data");
  return out;
}

CodecResult<ByteBuffer> lzip_compress(Bytes input, int level) {
  TRY(check_input_size(input));
  auto params = lzma::LzmaParams::for_level(level, input.size());
  params.dict_size = std::bit_ceil(std::clamp<size_t>(input.size(), lzma::MIN_DICT_SIZE, LZIP_MAX_WRITTEN_DICT_SIZE));
  lzma::Encoder encoder(input, params);
  encoder.encode_all();
  encoder.encode_end_marker();

  ByteBuffer out(as_bytes(LZIP_MAGIC));
  out.push_back(LZIP_VERSION);
  out.push_back(static_cast<uint8_t>(std::countr_zero(params.dict_size)));
  out.append(encoder.flush());
  const uint64_t member_size = out.size() + lzip_trailer_size(LZIP_VERSION);
  out.append_le(crc32(input));
  out.append_le<uint64_t>(input.size());
  out.append_le(member_size);
  return out;
}

CodecResult<ByteBuffer> lzip_decompress(Bytes input, size_t expected_size) {
  ByteCursor members(input);
  ByteBuffer out;
  do {
    TRY(read_lzip_member(members, out, at_least_default_limit(expected_size)));
  } while (!members.at_end());
  return out;
}

}  // namespace zop
