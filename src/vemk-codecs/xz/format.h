// An .xz file is a run of streams, with zeros in fours between them:
//     header    magic, flags (0 and the type of check), CRC-32 of the flags
//     blocks    header size / 4 - 1, flags, sizes if flagged, filters, padding, CRC-32 of all that;
//               LZMA2 chunks, padding, the check of the content
//     index     0, the number of blocks, a record for each, padding, CRC-32 of all that
//     footer    CRC-32 of the next two fields, index size / 4 - 1, flags, magic
// Padding is zeros up to a multiple of four bytes. Sizes and counts take seven bits a byte, lowest first, with the top
// bit set on all bytes but the last; other numbers are little-endian.
#pragma once

#include <string_view>

#include "platform/bytes.h"

namespace zop::xz {

inline constexpr std::string_view HEADER_MAGIC{
    "\xFD"
    "7zXZ\0",
    6};
inline constexpr std::string_view FOOTER_MAGIC = "YZ";
inline constexpr size_t HEADER_SIZE = 12;
inline constexpr size_t FOOTER_SIZE = 12;
inline constexpr size_t CRC_SIZE = 4;
inline constexpr size_t ALIGNMENT = 4;

/// Stands where the size of another block header would.
inline constexpr uint8_t INDEX_MARK = 0;

inline constexpr uint8_t DELTA_FILTER = 0x03;
inline constexpr uint8_t LZMA2_FILTER = 0x21;

/// The other values up to `Last` are reserved, but their sizes are fixed.
enum class Check : uint8_t { None = 0, Crc32 = 1, Crc64 = 4, Sha256 = 10, Last = 15 };

struct IndexRecord {
  uint64_t unpadded_size;  ///< of the block's header, chunks and check
  uint64_t content_size;

  bool operator==(const IndexRecord&) const = default;
};

constexpr size_t padding_after(size_t size) { return -size % ALIGNMENT; }

}  // namespace zop::xz
