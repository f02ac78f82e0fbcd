/*
 * Builds a whole stream in memory: magic and flags, then the input cut into blocks of at most
 * `BLOCK_SIZE`, then the index and footer. Writing a block yields the record that the index later
 * lists, so the index can only follow the last block. Empty input gives no block and an index of
 * zero records.
 */
#include <vector>

#include "lzma/lzma2.h"
#include "vemk-codecs/checksums.h"
#include "vemk-codecs/xz/format.h"
#include "vemk-codecs/xz/xz.h"

namespace zop {
namespace xz {
namespace {

constexpr size_t BLOCK_SIZE = GIB;
constexpr uint8_t STREAM_FLAGS[] = {0, std::to_underlying(Check::Crc32)};

void write_with_crc(ByteBuffer& out, Bytes bytes) {
  out.append(bytes);
  out.append_le(crc32(bytes));
}

// Seven bits go into each byte, lowest first, with the top bit set on all but the last; the cast
// drops the higher bits. 300 becomes 0xAC 0x02.
void write_size(ByteBuffer& out, uint64_t size) {
  for (; size >= 0x80; size >>= 7) out.push_back(static_cast<uint8_t>(size | 0x80));
  out.push_back(static_cast<uint8_t>(size));
}

IndexRecord write_block(ByteBuffer& out, Bytes content, int level) {
  const auto params = lzma::LzmaParams::for_level(level, content.size());
  const size_t start = out.size();
  // Twelve bytes, no sizes, and one filter with one byte of properties.
  const uint8_t header[8] = {12 / ALIGNMENT - 1, 0, LZMA2_FILTER, 1, lzma::dict_size_code(params.dict_size)};
  write_with_crc(out, header);
  lzma::lzma2_encode(content, params, out);
  // Taken before the padding: the index wants the size without it, while the check value after it
  // still counts.
  const size_t size = out.size() - start;
  out.append(padding_after(size), 0);
  out.append_le(crc32(content));
  return {.unpadded_size = size + CRC_SIZE, .content_size = content.size()};
}

void write_index_and_footer(ByteBuffer& out, std::span<const IndexRecord> records) {
  ByteBuffer index;
  index.push_back(INDEX_MARK);
  write_size(index, records.size());
  for (const IndexRecord& record : records) {
    write_size(index, record.unpadded_size);
    write_size(index, record.content_size);
  }
  index.append(padding_after(index.size()), 0);
  write_with_crc(out, index);

  ByteBuffer fields;
  // Stored in units of four bytes, less one. With no records the index is 4 bytes plus a CRC of 4,
  // which gives 1.
  fields.append_le(static_cast<uint32_t>((index.size() + CRC_SIZE) / ALIGNMENT - 1));
  fields.append(STREAM_FLAGS);
  // In the footer the CRC comes before the bytes it covers, so `write_with_crc` does not fit.
  out.append_le(crc32(fields));
  out.append(fields);
  out.append(FOOTER_MAGIC);
}

}  // namespace
}  // namespace xz

ByteBuffer xz_compress(Bytes input, int level) {
  ByteBuffer out(as_bytes(xz::HEADER_MAGIC));
  xz::write_with_crc(out, xz::STREAM_FLAGS);
  std::vector<xz::IndexRecord> records;
  for (size_t start = 0; start < input.size(); start += xz::BLOCK_SIZE) {
    records.push_back(
        xz::write_block(out, input.subspan(start, std::min(input.size() - start, xz::BLOCK_SIZE)), level));
  }
  xz::write_index_and_footer(out, records);
  return out;
}

}  // namespace zop
