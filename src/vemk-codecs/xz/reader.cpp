/*
 * Decodes .xz data in one forward pass. A `Reader` moves a single cursor through header, blocks,
 * index and footer of each stream and appends the content of all blocks to one output, under one
 * size limit. What a block turned out to measure is kept as a record and compared with the index
 * afterwards, and the size of the index is in turn compared with the footer. The first mismatch
 * ends the whole call with an error, and no partial output is returned.
 */
#include <fmt/core.h>

#include <vector>

#include "lzma/lzma2.h"
#include "platform/arithmetic.h"
#include "vemk-codecs/checksums.h"
#include "vemk-codecs/size_limit.h"
#include "vemk-codecs/xz/format.h"
#include "vemk-codecs/xz/xz.h"

namespace zop {
namespace xz {
namespace {

// Holds the number of filters less one, so 0 means one filter and 3 means four.
constexpr uint8_t FILTER_COUNT_BITS = 0x03;
constexpr uint8_t RESERVED_BLOCK_BITS = 0x3C;
constexpr uint8_t HAS_PACKED_SIZE = 0x40;
constexpr uint8_t HAS_CONTENT_SIZE = 0x80;
constexpr uint8_t MAX_DICT_SIZE_CODE = 40;

std::unexpected<CodecError> failure(std::string_view reason) {
  return codec_error(fmt::format("xz decompression failed: {}", reason));
}

CodecResult<Bytes> take(ByteCursor& input, size_t count) {
  const std::optional<Bytes> bytes = input.take(count);
  if (!bytes) return failure("truncated");
  return *bytes;
}

// The bytes AC 02 give 0x2C + (2 << 7) = 300. A last byte of 0 after others adds nothing and is
// refused, so each size has just one encoding. Nine bytes, or 63 bits, are the most that is
// accepted.
CodecResult<uint64_t> read_size(ByteCursor& input) {
  uint64_t size = 0;
  for (int shift = 0; shift < 63; shift += 7) {
    const uint8_t byte = TRY(take(input, 1))[0];
    if (byte == 0 && shift > 0) return failure("a size is not minimally encoded");
    size |= uint64_t{byte & 0x7FU} << shift;
    if (byte < 0x80) return size;
  }
  return failure("a size is too large");
}

/// Reads the padding of something that began at `start`.
CodecResult<void> read_padding(ByteCursor& input, size_t start, std::string_view complaint) {
  // The length is worked out once, before reading moves the position: 10 bytes since `start` need
  // 2 of padding.
  for (size_t left = padding_after(input.position() - start); left > 0; --left) {
    if (TRY(take(input, 1))[0] != 0) return failure(complaint);
  }
  return {};
}

/// Whether the last four of `bytes` are the CRC-32 of the others.
bool ends_in_its_crc(Bytes bytes) {
  return crc32(bytes.first(bytes.size() - CRC_SIZE)) == load_le<uint32_t>(bytes.last(CRC_SIZE).data());
}

// Checks 1, 4, 10 and 15 take 4, 8, 32 and 64 bytes. Reserved values get a size too, so that their
// checks can be stepped over.
size_t size_of(Check check) { return check == Check::None ? 0 : size_t{4} << (std::to_underlying(check) - 1) / 3; }

bool passes(Check check, Bytes content, Bytes stored) {
  switch (check) {
    case Check::Crc32: return crc32(content) == load_le<uint32_t>(stored.data());
    case Check::Crc64: return crc64(content) == load_le<uint64_t>(stored.data());
    case Check::Sha256: return std::ranges::equal(sha256(content), stored);
    // `None` and the reserved types are accepted without any verification.
    default: return true;
  }
}

// Works upwards in place, so each byte is added to one that is already restored: at distance 1,
// the bytes 5 1 1 become 5 6 7. Sums wrap at 256, and the first `distance` bytes stay as they are.
void undo_delta(MutableBytes bytes, size_t distance) {
  for (size_t i = distance; i < bytes.size(); ++i) bytes[i] += bytes[i - distance];
}

struct BlockHeader {
  std::optional<uint64_t> packed_size;
  std::optional<uint64_t> content_size;
  std::vector<size_t> delta_distances;  ///< in the order in which they are undone
};

CodecResult<void> read_filter(ByteCursor& fields, bool is_last, BlockHeader& header) {
  const uint64_t id = TRY(read_size(fields));
  const std::optional<Bytes> properties = fields.take(TRY(read_size(fields)));
  if (!properties) return failure("a block header is truncated");
  if (id != DELTA_FILTER && id != LZMA2_FILTER) return failure(fmt::format("unsupported filter 0x{:X}", id));
  // LZMA2 must come last and nowhere else, with delta filters before it. Its dictionary code is
  // only checked for range; decoding does not use it.
  if (properties->size() != 1 || is_last != (id == LZMA2_FILTER) ||
      (is_last && properties->front() > MAX_DICT_SIZE_CODE)) {
    return failure("invalid filter properties");
  }
  // Filters are listed in the order in which they were applied, so each new one goes to the front
  // to be undone first. The byte holds the distance less one, from 0 for 1 to 255 for 256.
  if (id == DELTA_FILTER) header.delta_distances.insert(header.delta_distances.begin(), properties->front() + 1);
  return {};
}

/// The input stands at a byte other than `INDEX_MARK`.
CodecResult<BlockHeader> read_block_header(ByteCursor& input) {
  // A first byte of 2 means 12 bytes in all. It is only peeked at, since the checksum covers it
  // too.
  const Bytes bytes = TRY(take(input, (*input.peek() + 1) * ALIGNMENT));
  if (!ends_in_its_crc(bytes)) return failure("a block header checksum does not match");
  const uint8_t flags = bytes[1];
  if (flags & RESERVED_BLOCK_BITS) return failure("unsupported block flags");

  // Leaves out the size byte, the flags and the checksum, so no field can run on into the
  // checksum.
  ByteCursor fields(bytes.first(bytes.size() - CRC_SIZE).subspan(2));
  BlockHeader header;
  if (flags & HAS_PACKED_SIZE) header.packed_size = TRY(read_size(fields));
  if (flags & HAS_CONTENT_SIZE) header.content_size = TRY(read_size(fields));
  for (int left = flags & FILTER_COUNT_BITS; left >= 0; --left) TRY(read_filter(fields, left == 0, header));
  while (!fields.at_end()) {
    if (!fields.consume(0)) return failure("nonzero block header padding");
  }
  return header;
}

class Reader {
 public:
  Reader(Bytes input, size_t limit) : input_(input), limit_(limit) {}

  CodecResult<ByteBuffer> read_streams() {
    // At least one stream is required, so empty input fails as truncated.
    do {
      TRY(read_stream());
      const size_t padding_start = input_.position();
      while (input_.consume(0)) {
      }
      if ((input_.position() - padding_start) % ALIGNMENT != 0) {
        return failure("stream padding is not a multiple of four bytes");
      }
    } while (!input_.at_end());
    // A member is not moved by a plain return. The reader is used up after this.
    return std::move(out_);
  }

 private:
  CodecResult<void> read_stream() {
    const Bytes flags = TRY(read_header());
    std::vector<IndexRecord> records;
    // At the end of the input `peek` gives no value, which also differs from the mark. The check
    // inside catches that before `read_block_header` relies on a byte being there.
    while (input_.peek() != INDEX_MARK) {
      if (input_.at_end()) return failure("truncated");
      records.push_back(TRY(read_block(Check{flags[1]})));
    }
    const size_t index_size = TRY(read_index(records));
    return read_footer(flags, index_size);
  }

  /// Gives the stream's flags.
  CodecResult<Bytes> read_header() {
    const Bytes header = TRY(take(input_, HEADER_SIZE));
    if (!as_text(header).starts_with(HEADER_MAGIC)) return failure("not an xz stream");
    const Bytes fields = header.subspan(HEADER_MAGIC.size());
    if (!ends_in_its_crc(fields)) return failure("the stream header checksum does not match");
    if (fields[0] != 0 || Check{fields[1]} > Check::Last) return failure("unsupported stream flags");
    return fields.first(2);
  }

  CodecResult<IndexRecord> read_block(Check check) {
    const size_t start = input_.position();
    const BlockHeader header = TRY(read_block_header(input_));
    const MutableBytes content = TRY(read_chunks(header));
    // Measured before the padding is read, because the record leaves padding out but counts the
    // check.
    const size_t size = input_.position() - start;
    TRY(read_padding(input_, start, "nonzero block padding"));
    // The stored check is of the final content, so the filters have to be undone first. They see
    // only this block's bytes.
    for (const size_t distance : header.delta_distances) undo_delta(content, distance);
    const Bytes stored_check = TRY(take(input_, size_of(check)));
    if (!passes(check, content, stored_check)) return failure("the data does not match its check");
    return IndexRecord{.unpadded_size = size + stored_check.size(), .content_size = content.size()};
  }

  /// Gives the bytes that the chunks add to the output.
  CodecResult<MutableBytes> read_chunks(const BlockHeader& header) {
    const size_t input_start = input_.position();
    const size_t output_start = out_.size();
    // An end position in the whole output, not a length: with 100 bytes already there and 50
    // declared, it is 150. With no declared size it saturates, and `limit_` decides alone.
    const size_t declared_end = saturating_add(output_start, header.content_size.value_or(SIZE_MAX));
    if (!lzma::lzma2_decode(input_, out_, std::min(declared_end, limit_))) {
      return failure("corrupt LZMA2 data, or past the size limit");
    }
    const size_t packed_size = input_.position() - input_start;
    // Taken only after decoding, as the output may move while it grows.
    const MutableBytes content = MutableBytes(out_).subspan(output_start);
    // A size that was not declared is replaced by the real one and so matches.
    if (header.packed_size.value_or(packed_size) != packed_size ||
        header.content_size.value_or(content.size()) != content.size()) {
      return failure("a block's size differs from its header's");
    }
    return content;
  }

  /// Gives the size of the index.
  CodecResult<size_t> read_index(std::span<const IndexRecord> records) {
    constexpr std::string_view MISMATCH = "the index does not match the blocks";
    // Kept from before the mark is consumed, so that the checksum can be taken over the whole
    // index.
    const Bytes rest = input_.rest();
    const size_t start = input_.position();
    input_.consume(INDEX_MARK);
    // Comparing the count first means that the loop runs over blocks really read, whatever the
    // index claims.
    if (TRY(read_size(input_)) != records.size()) return failure(MISMATCH);
    for (const IndexRecord& record : records) {
      const IndexRecord listed{TRY(read_size(input_)), TRY(read_size(input_))};
      if (listed != record) return failure(MISMATCH);
    }
    TRY(read_padding(input_, start, "nonzero index padding"));
    TRY(take(input_, CRC_SIZE));
    const Bytes index = rest.first(input_.position() - start);
    if (!ends_in_its_crc(index)) return failure("the index checksum does not match");
    return index.size();
  }

  CodecResult<void> read_footer(Bytes flags, size_t index_size) {
    const Bytes footer = TRY(take(input_, FOOTER_SIZE));
    if (!as_text(footer).ends_with(FOOTER_MAGIC)) return failure("no stream footer");
    // The stored index size and the flags, six bytes in all, which the checksum in front of them
    // covers.
    const Bytes fields = footer.subspan(CRC_SIZE, sizeof(uint32_t) + flags.size());
    if (crc32(fields) != load_le<uint32_t>(footer.data())) return failure("the stream footer checksum does not match");
    // An index of 8 bytes is stored as 1. Widening to 64 bits first keeps the largest stored value
    // from wrapping to 0.
    if ((uint64_t{load_le<uint32_t>(fields.data())} + 1) * ALIGNMENT != index_size) {
      return failure("the stream footer does not match the index");
    }
    if (!std::ranges::equal(fields.last(flags.size()), flags)) {
      return failure("the stream footer flags differ from the header's");
    }
    return {};
  }

  ByteCursor input_;
  size_t limit_;
  ByteBuffer out_;
};

}  // namespace
}  // namespace xz

// A known size is a hard limit for all streams together, while 0 allows 1 GiB. Output that is
// shorter than expected is returned without an error.
CodecResult<ByteBuffer> xz_decompress(Bytes input, size_t expected_size) {
  return xz::Reader(input, expected_or_default_limit(expected_size)).read_streams();
}

}  // namespace zop
