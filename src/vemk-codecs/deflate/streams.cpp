/*
 * Wraps DEFLATE data in zlib or gzip containers and takes them apart again. Compression appends
 * header, data and checksum to one buffer in that order. Decompression checks the header, inflates
 * the rest into pieces, finds the trailer through the `consumed` count of the decoder, and
 * compares the checksum over the pieces. Only then do the pieces move to the output, so a stream
 * that fails its checks leaves a caller's destination unwritten.
 */
#include "vemk-codecs/deflate/streams.h"

#include <algorithm>
#include <atomic>
#include <memory>

#include "platform/arithmetic.h"
#include "platform/byte_cursor.h"
#include "platform/fatal.h"
#include "platform/pages.h"
#include "vemk-codecs/checksums.h"
#include "vemk-codecs/deflate/inflate.h"
#include "vemk-codecs/parallel.h"
#include "vemk-codecs/shuffle.h"

namespace zop {
namespace {

constexpr uint16_t ZLIB_DEFLATE_32K = 0x7800;
constexpr uint16_t ZLIB_HEADER_DIVISOR = 31;
constexpr uint16_t ZLIB_HAS_DICTIONARY = 0x20;
constexpr size_t MIN_ZLIB_BYTES = 6;

constexpr std::string_view GZIP_MAGIC = "\x1F\x8B\x08";
constexpr uint8_t GZIP_HAS_HEADER_CRC = 0x02;
constexpr uint8_t GZIP_HAS_EXTRA = 0x04;
constexpr uint8_t GZIP_HAS_NAME = 0x08;
constexpr uint8_t GZIP_HAS_COMMENT = 0x10;
constexpr uint8_t GZIP_UNIX = 3;
constexpr size_t GZIP_HEADER_BYTES = 10;
constexpr size_t GZIP_TRAILER_BYTES = 8;

/// A stretch of one piece that a thread moves on its own: whole huge pages of a mapped piece.
constexpr size_t MOVED_SLICE_BYTES = 2 * MIB;

struct MovedSlice {
  size_t piece;
  size_t start;  ///< in the piece
  size_t size;
  // An offset in the whole output, not in the piece.
  size_t destination;
};

/// Puts the pieces in their places in `destination`. Each piece is freed as soon as it is copied, and the pages of a
/// mapped one are given back as they are, so that the pieces and the destination together take little more memory
/// than the output.
void move_pieces(InflatePieces decoded, MutableBytes destination, size_t element_size = 0) {
  if (decoded.total != destination.size()) fatal("joined size");
  // Undoing the shuffle needs all the pieces at once, as the bytes of one element may lie in
  // different pieces, so this path does not free them one by one.
  if (element_size >= 2) {
    const std::vector<Bytes> pieces(decoded.pieces.begin(), decoded.pieces.end());
    return join_pieces(pieces, destination, element_size);
  }
  std::vector<MovedSlice> slices;
  // One counter per piece, filled in before any thread starts. An empty piece has no slices and
  // stays at 0, so it is freed with `decoded`.
  const std::unique_ptr<std::atomic<size_t>[]> slices_left(new std::atomic<size_t>[decoded.pieces.size()]);
  size_t offset = 0;
  for (size_t i = 0; i < decoded.pieces.size(); ++i) {
    const size_t size = decoded.pieces[i].size();
    slices_left[i] = ceil_div(size, MOVED_SLICE_BYTES);
    // A piece of 5 MiB after one of 3 MiB gives slices of 2, 2 and 1 MiB, which go to the offsets
    // 3, 5 and 7 MiB. No two slices overlap in the destination, so the threads copy without a
    // lock.
    for (size_t start = 0; start < size; start += MOVED_SLICE_BYTES) {
      const size_t length = std::min(MOVED_SLICE_BYTES, size - start);
      slices.push_back({.piece = i, .start = start, .size = length, .destination = offset + start});
    }
    offset += size;
  }
  run_parallel_scoped(slices.size(), decoded.total, [&](size_t i) {
    const MovedSlice& slice = slices[i];
    ByteBuffer& piece = decoded.pieces[slice.piece];
    const Bytes bytes = piece.bytes().subspan(slice.start, slice.size);
    copy_bytes(destination.data() + slice.destination, bytes);
    // This must follow the copy, since the contents of the pages are gone afterwards.
    if (piece.capacity() >= LARGE_BUFFER_BYTES) give_back_pages(bytes);
    // The piece's last slice frees it, once the others are done with it.
    if (slices_left[slice.piece].fetch_sub(1, std::memory_order_acq_rel) == 1) piece = ByteBuffer();
  });
}

void append_pieces(InflatePieces decoded, ByteBuffer& output) {
  // The usual case of a single piece hands over its buffer without a copy.
  if (output.empty() && decoded.pieces.size() == 1) {
    output = std::move(decoded.pieces[0]);
    return;
  }
  // Read before the call, because `decoded` may be moved from before the other argument is
  // evaluated.
  const size_t total = decoded.total;
  move_pieces(std::move(decoded), {output.extend(total), total});
}

/// What follows the header.
CodecResult<Bytes> zlib_body(Bytes stream) {
  // A stream too short for header and checksum gets the header 0, which the next test refuses.
  const uint16_t header = stream.size() < MIN_ZLIB_BYTES ? 0 : load_be<uint16_t>(stream.data());
  // The mask wants method 8 in the low half of the first byte and its top bit clear. The two bytes
  // as one big-endian number must divide by 31: 0x789C is 30876, or 31 * 996.
  if ((header & 0x8F00) != 0x0800 || header % ZLIB_HEADER_DIVISOR != 0) return codec_error("not a zlib stream");
  if (header & ZLIB_HAS_DICTIONARY) return codec_error("zlib streams with a preset dictionary are not supported");
  return stream.subspan(sizeof header);
}

CodecResult<void> check_zlib_trailer(Bytes body, const InflatePieces& decoded) {
  const std::optional<uint32_t> stored = ByteCursor(body.subspan(decoded.consumed)).read_be<uint32_t>();
  if (!stored) return codec_error("the zlib stream has no checksum");
  std::vector<uint32_t> sums(decoded.pieces.size());
  run_parallel_scoped(sums.size(), decoded.total, [&](size_t i) { sums[i] = adler32_parallel(decoded.pieces[i]); });
  // 1 is the Adler-32 of no bytes. The sums are combined in output order, each with the size of
  // its piece.
  uint32_t sum = 1;
  for (size_t i = 0; i < sums.size(); ++i) sum = adler32_combine(sum, sums[i], decoded.pieces[i].size());
  if (sum != stored) return codec_error("the zlib checksum does not match");
  return {};
}

std::unexpected<CodecError> truncated_gzip() { return codec_error("the gzip header is truncated"); }

CodecResult<void> skip_gzip_header(ByteCursor& cursor) {
  // Room for the trailer is asked for as well, so at least 8 bytes follow the fixed header and the
  // length of the extra field can be read below.
  if (cursor.remaining() < GZIP_HEADER_BYTES + GZIP_TRAILER_BYTES || !as_text(cursor.rest()).starts_with(GZIP_MAGIC)) {
    return codec_error("not a gzip stream");
  }
  const uint8_t flags = cursor.rest()[GZIP_MAGIC.size()];
  cursor.skip(GZIP_HEADER_BYTES);
  if ((flags & GZIP_HAS_EXTRA) && !cursor.skip(cursor.read_le<uint16_t>().value_or(0))) return truncated_gzip();
  // The order is that of the fields in the stream.
  for (const uint8_t text_field : {GZIP_HAS_NAME, GZIP_HAS_COMMENT}) {
    if (!(flags & text_field)) continue;
    // Without a closing zero, `find` returns `npos`, which is more than can be skipped. `consume`
    // then takes the zero itself.
    if (!cursor.skip(as_text(cursor.rest()).find('\0')) || !cursor.consume(0)) return truncated_gzip();
  }
  if ((flags & GZIP_HAS_HEADER_CRC) && !cursor.skip(2)) return truncated_gzip();
  return {};
}

CodecResult<void> check_gzip_trailer(ByteCursor& cursor, const InflatePieces& member) {
  if (cursor.remaining() < GZIP_TRAILER_BYTES) return truncated_gzip();
  uint32_t crc = 0;
  for (const ByteBuffer& piece : member.pieces) crc = crc32(piece, crc);
  // The CRC comes first, then the size modulo 2^32: a member of 5 GiB stores 1 GiB. Both reads
  // move the cursor on to the next member.
  if (cursor.read_le<uint32_t>() != crc || cursor.read_le<uint32_t>() != static_cast<uint32_t>(member.total)) {
    return codec_error("the gzip checksum or size does not match");
  }
  return {};
}

}  // namespace

ByteBuffer zlib_compress(Bytes bytes, const DeflateOptions& options) {
  const int effort = options.level < 2 ? 0 : options.level < 6 ? 1 : options.level == 6 ? 2 : 3;
  const int header = ZLIB_DEFLATE_32K | effort << 6;
  ByteBuffer stream;
  // Adds 1 to 31 to reach a multiple of 31. Level 6 gives 0x7880, or 30848, with remainder 3, so
  // 28 is added and 0x789C results. The sum stays within the low five bits, so the dictionary flag
  // remains clear.
  stream.append_be(static_cast<uint16_t>(header + ZLIB_HEADER_DIVISOR - header % ZLIB_HEADER_DIVISOR));
  parallel_deflate(bytes, options, stream);
  stream.append_be(adler32_parallel(bytes, options.threads));
  return stream;
}

ByteBuffer gzip_compress(Bytes bytes, const DeflateOptions& options) {
  // The magic, five zeros, the level hint and the system make up the 10 header bytes.
  ByteBuffer stream(as_bytes(GZIP_MAGIC));
  stream.append(5, 0);  // no flags and no time
  stream.push_back(options.level >= 9 ? 2 : options.level < 2 ? 4 : 0);
  stream.push_back(GZIP_UNIX);
  parallel_deflate(bytes, options, stream);
  stream.append_le(crc32(bytes));
  stream.append_le(static_cast<uint32_t>(bytes.size()));
  return stream;
}

CodecResult<ByteBuffer> zlib_decompress(Bytes stream, size_t limit) {
  const Bytes body = TRY(zlib_body(stream));
  InflatePieces decoded = TRY(parallel_inflate(body, limit));
  // The decoder may overshoot its limit by up to one longest match, so the exact size is compared
  // here.
  if (limit > 0 && decoded.total > limit) return size_limit_error();
  TRY(check_zlib_trailer(body, decoded));
  ByteBuffer output;
  append_pieces(std::move(decoded), output);
  return output;
}

CodecResult<bool> zlib_decompress_into(Bytes stream, MutableBytes destination, size_t element_size) {
  const Bytes body = TRY(zlib_body(stream));
  InflatePieces decoded = TRY(parallel_inflate(body, destination.size(), destination.size()));
  // A slight overshoot or a short stream ends here as false, while a large excess has already
  // failed in the decoder.
  if (decoded.total != destination.size()) return false;
  TRY(check_zlib_trailer(body, decoded));
  move_pieces(std::move(decoded), destination, element_size);
  return true;
}

CodecResult<ByteBuffer> gzip_decompress(Bytes stream, size_t limit) {
  ByteBuffer output;
  ByteCursor cursor(stream);
  // A parallel decode works through all the rest of the stream, which for many small members takes quadratic time.
  bool expect_large_member = true;
  do {
    TRY(skip_gzip_header(cursor));
    // A limit of 0 would mean none, so a used-up limit passes 1 instead, and the check below
    // refuses any byte that comes out. That check also keeps the output within the limit, so the
    // subtraction cannot wrap.
    const size_t room = limit == 0 ? 0 : std::max<size_t>(limit - output.size(), 1);
    // Most streams have one member, whose size then stands in their last bytes.
    const size_t size_hint = load_le<uint32_t>(stream.last(sizeof(uint32_t)).data());
    InflatePieces member = TRY(expect_large_member ? parallel_inflate(cursor.rest(), room, size_hint)
                                                   : serial_inflate(cursor.rest(), room));
    if (limit > 0 && member.total > limit - output.size()) return size_limit_error();
    cursor.skip(member.consumed);
    TRY(check_gzip_trailer(cursor, member));
    // Compared after the trailer is read, so `remaining` counts only later members. With 8 MiB
    // left, a member of 1 MiB keeps the parallel decode; a smaller one switches to the serial one.
    expect_large_member = member.consumed >= cursor.remaining() / 8;
    append_pieces(std::move(member), output);
  } while (!cursor.at_end());
  return output;
}

bool gzip_decompress_into(Bytes stream, MutableBytes destination, size_t element_size) {
  ByteCursor cursor(stream);
  // An empty destination would turn into a limit of 0, which means no limit.
  if (destination.empty() || !skip_gzip_header(cursor)) return false;
  CodecResult<InflatePieces> member = parallel_inflate(cursor.rest(), destination.size(), destination.size());
  if (!member || member->total != destination.size() || !cursor.skip(member->consumed)) return false;
  // Anything after the first trailer, a second member included, gives false before the destination
  // is touched.
  if (!check_gzip_trailer(cursor, *member) || !cursor.at_end()) return false;
  move_pieces(*std::move(member), destination, element_size);
  return true;
}

}  // namespace zop
