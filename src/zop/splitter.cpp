#include "zop/splitter.h"

#include <algorithm>

#include "platform/byte_scan.h"

namespace zop {
namespace {

constexpr auto IS_STRING_SYNTAX = [](auto byte) { return (byte == '"') | (byte == '\\'); };

// A square bracket differs from its curly one in a single bit.
constexpr auto IS_STRUCTURE = [](auto byte) { return (byte == '"') | ((byte | 0x20) == '{') | ((byte | 0x20) == '}'); };

/// Numbers and words are made of ASCII letters, digits and + - . alone.
constexpr auto ENDS_SCALAR = [](auto byte) {
  return IS_STRUCTURE(byte) | (byte == ',') | (byte == ':') | (byte == ' ') | (byte < 0x20) | (byte >= 0x80);
};

/// Whether a number or a word can begin with `byte`.
bool starts_scalar(char byte) {
  switch (byte) {
    case '-':
    case 't':
    case 'f':
    case 'n':
    case 'N':
    case 'I': return true;
    default: return byte >= '0' && byte <= '9';
  }
}

}  // namespace

// A byte that JSON never allows where it stands needs no more bytes after it: the reader fails on it, or before it,
// whatever follows. So the splitter stops there too, and an input that goes wrong is not held until it ends.
bool JsonSplitter::is_complete(std::string_view text) {
  if (!IS_STRUCTURE(text.front())) {
    if (!starts_scalar(text.front())) return true;
    if (scanned_ == 0) ++scanned_;
    scanned_ = static_cast<size_t>(find_byte(text.begin() + scanned_, text.end(), ENDS_SCALAR) - text.begin());
    return scanned_ < text.size();
  }
  const size_t start = std::min(scanned_, text.size());
  while (scanned_ < text.size()) {
    if (text.size() - scanned_ >= BLOCK_BYTES && skip_block(text.data() + scanned_)) {
      scanned_ += BLOCK_BYTES;
    } else if (scan_bytes(text.substr(0, std::min(text.size(), scanned_ + BLOCK_BYTES)))) {
      return true;
    }
  }
  // JSON allows a zero byte neither in a string nor outside one. Runs of them are what an unwritten part of a file or a
  // device gives, so a value that has to wait for more bytes is searched for one; the search costs little, where
  // following every byte that may be wrong where it stands would slow every scan.
  return text.find('\0', start) != std::string_view::npos;
}

// Most blocks of a long value hold no backslash and leave it open, so they are taken whole: the bytes inside strings
// lie between the quotes at odd and even places, and the brackets outside change the depth by their counts.
bool JsonSplitter::skip_block(const char* block) {
  if (block_hits(block, [](auto byte) { return byte == '\\'; }) != 0) return false;
  uint64_t in_string = block_hits(block, [](auto byte) { return byte == '"'; });
  for (int shift = 1; shift < 64; shift *= 2) in_string ^= in_string << shift;
  if (in_string_) in_string = ~in_string;
  const auto opens = count_bits(block_hits(block, [](auto byte) { return (byte | 0x20) == '{'; }) & ~in_string);
  const auto closes = count_bits(block_hits(block, [](auto byte) { return (byte | 0x20) == '}'; }) & ~in_string);
  if (depth_ <= static_cast<size_t>(closes)) return false;
  depth_ += static_cast<size_t>(opens) - static_cast<size_t>(closes);
  in_string_ = in_string >> 63 != 0;
  return true;
}

bool JsonSplitter::scan_bytes(std::string_view text) {
  const auto advance_to = [&](auto test) {
    scanned_ = static_cast<size_t>(find_byte(text.begin() + scanned_, text.end(), test) - text.begin());
    return scanned_ < text.size();
  };
  while (scanned_ < text.size() && (in_string_ ? advance_to(IS_STRING_SYNTAX) : advance_to(IS_STRUCTURE))) {
    switch (text[scanned_++]) {
      case '\\': ++scanned_; break;
      case '"': in_string_ = !in_string_; break;
      case '[':
      case '{': ++depth_; break;
      default: depth_ -= depth_ > 0;
    }
    if (depth_ == 0 && !in_string_) return true;
  }
  return false;
}

}  // namespace zop
