#include "zop/splitter.h"

#include "platform/byte_scan.h"

namespace zop {
namespace {

// A byte that JSON never allows where it stands needs no more bytes after it: the reader fails on it, or before it,
// whatever follows. So the scan stops there too, and an input that goes wrong is not held until it ends.

constexpr auto IS_STRING_SYNTAX = [](auto byte) { return (byte == '"') | (byte == '\\') | (byte < 0x20); };

// A square bracket differs from its curly one in a single bit.
constexpr auto IS_STRUCTURE = [](auto byte) { return (byte == '"') | ((byte | 0x20) == '{') | ((byte | 0x20) == '}'); };

constexpr auto IS_STRUCTURE_OR_INVALID = [](auto byte) {
  return IS_STRUCTURE(byte) | (byte >= 0x80) | ((byte < 0x20) & (byte != '\t') & (byte != '\n') & (byte != '\r'));
};

/// Numbers and words are made of the bytes + - . 0-9 A-Z a-z; any other byte ends one.
constexpr auto ENDS_SCALAR = [](auto byte) {
  return (byte < '+') | (byte == ',') | (byte == '/') | ((byte > '9') & (byte < 'A')) | ((byte > 'Z') & (byte < 'a')) |
         (byte > 'z');
};

/// Whether a number or a word can begin with `byte`.
bool starts_scalar(char byte) {
  return (byte >= '0' && byte <= '9') || byte == '-' || std::string_view("tfnNI").contains(byte);
}

}  // namespace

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
  while (scanned_ < text.size() && (in_string_ ? advance_to(IS_STRING_SYNTAX) : advance_to(IS_STRUCTURE_OR_INVALID))) {
    switch (text[scanned_++]) {
      case '\\': ++scanned_; break;
      case '"': in_string_ = !in_string_; break;
      case '[':
      case '{': ++depth_; break;
      case ']':
      case '}': depth_ -= depth_ > 0; break;
      default: return true;
    }
    if (depth_ == 0 && !in_string_) return true;
  }
  return false;
}

}  // namespace zop
