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
  const auto advance_to = [&](auto test) {
    scanned_ = static_cast<size_t>(find_byte(text.begin() + scanned_, text.end(), test) - text.begin());
    return scanned_ < text.size();
  };
  if (!IS_STRUCTURE(text.front())) {
    if (!starts_scalar(text.front())) return true;
    if (scanned_ == 0) ++scanned_;
    return advance_to(ENDS_SCALAR);
  }
  const size_t start = std::min(scanned_, text.size());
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
  // JSON allows a zero byte neither in a string nor outside one. Runs of them are what an unwritten part of a file or a
  // device gives, so a value that has to wait for more bytes is searched for one; the search costs little, where
  // following every byte that may be wrong where it stands would slow every scan.
  return text.find('\0', start) != std::string_view::npos;
}

}  // namespace zop
