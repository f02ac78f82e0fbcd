#include "zop/first_bytes.h"

#include <fmt/format.h>

#include <algorithm>

#include "platform/ascii.h"
#include "platform/utf8.h"

namespace zop {
namespace {

// What the common compression tools write first, and how each gives the data back.
struct CompressedFraming {
  std::string_view method;
  std::string_view magic;
  std::string_view restore;
};

constexpr CompressedFraming COMPRESSED_FRAMINGS[] = {
    {"gzip", "\x1F\x8B", "zcat FILE | zop ..."},
    {"zstd", "\x28\xB5\x2F\xFD", "zstdcat FILE | zop ..."},
    {"xz",
     {"\xFD"
      "7zXZ\0",
      6},
     "xzcat FILE | zop ..."},
    {"lzip", "LZIP\x01", "lzip -dc FILE | zop ..."},
    {"LZ4", "\x04\x22\x4D\x18", "lz4cat FILE | zop ..."},
};

// A bzip2 stream opens with "BZh", a digit for its block size, and the magic number of a block or of the end.
constexpr std::string_view BZIP2_MAGIC = "BZh";
constexpr std::string_view BZIP2_BLOCK_MAGICS[] = {"1AY&SY", "\x17\x72\x45\x38\x50\x90"};
constexpr size_t BZIP2_HEADER_BYTES = 10;

/// Whether `first_bytes` begin as bzip2 data would, as far as they go.
bool may_be_bzip2(std::string_view first_bytes) {
  const std::string_view magic = first_bytes.substr(0, BZIP2_MAGIC.size());
  if (!BZIP2_MAGIC.starts_with(magic)) return false;
  if (first_bytes.size() <= BZIP2_MAGIC.size()) return true;
  if (first_bytes[3] < '1' || first_bytes[3] > '9') return false;
  const std::string_view block = first_bytes.substr(4, BZIP2_HEADER_BYTES - 4);
  return std::ranges::any_of(BZIP2_BLOCK_MAGICS, [&](std::string_view wanted) { return wanted.starts_with(block); });
}

// A zlib stream opens with two bytes that name DEFLATE with a 32 KiB window, as every common writer does, and no
// preset dictionary, and that together are a multiple of 31.
bool starts_like_zlib(std::string_view bytes) {
  if (bytes.size() < 2) return false;
  const auto method = static_cast<uint8_t>(bytes[0]);
  const auto flags = static_cast<uint8_t>(bytes[1]);
  return method == 0x78 && (flags & 0x20) == 0 && (method * 256 + flags) % 31 == 0;
}

}  // namespace

std::optional<std::string> compressed_input_message(std::string_view first_bytes) {
  for (const CompressedFraming& framing : COMPRESSED_FRAMINGS) {
    if (first_bytes.starts_with(framing.magic)) {
      return fmt::format("{}-compressed data: decompress it first (such as {})", framing.method, framing.restore);
    }
  }
  if (starts_like_zlib(first_bytes)) return "zlib-compressed data: decompress it first";
  if (first_bytes.size() >= BZIP2_HEADER_BYTES && may_be_bzip2(first_bytes)) {
    return "bzip2-compressed data: decompress it first (such as bzcat FILE | zop ...)";
  }
  return std::nullopt;
}

std::optional<std::string> compressed_data_message(std::string_view first_bytes) {
  if (starts_like_zlib(first_bytes) && first_bytes[1] >= ' ' && first_bytes[1] <= '~') return std::nullopt;
  return compressed_input_message(first_bytes);
}

bool may_become_compressed_header(std::string_view first_bytes) {
  for (const CompressedFraming& framing : COMPRESSED_FRAMINGS) {
    if (first_bytes.size() < framing.magic.size() && framing.magic.starts_with(first_bytes)) return true;
  }
  return first_bytes.empty() || first_bytes == "\x78" ||
         (first_bytes.size() < BZIP2_HEADER_BYTES && may_be_bzip2(first_bytes));
}

bool starts_with_blank(std::string_view head) {
  const std::string_view first = head.substr(byte_order_mark_length(head));
  return !first.empty() && is_json_space(first.front());
}

bool LeadingBlanks::add(std::string_view blanks) {
  size_t runs = runs_.size();
  for (size_t i = 0; i < blanks.size(); ++i) runs += blanks[i] != (i > 0 ? blanks[i - 1] : last_byte());
  if (runs > MAX_RUNS) return false;
  for (const char byte : blanks) {
    if (byte != last_byte()) runs_.push_back({.byte = byte, .count = 0});
    ++runs_.back().count;
  }
  newlines_ += static_cast<uint64_t>(std::ranges::count(blanks, '\n'));
  return true;
}

std::string LeadingBlanks::text() const {
  std::string text;
  for (const Run& run : runs_) text.append(run.count, run.byte);
  return text;
}

}  // namespace zop
