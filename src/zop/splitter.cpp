#include "zop/splitter.h"

#include "platform/byte_scan.h"

namespace zop {
namespace {

constexpr auto IS_STRING_SYNTAX = [](auto byte) { return (byte == '"') | (byte == '\\'); };

// A square bracket differs from its curly one in a single bit.
constexpr auto IS_STRUCTURE = [](auto byte) { return (byte == '"') | ((byte | 0x20) == '{') | ((byte | 0x20) == '}'); };

constexpr auto ENDS_SCALAR = [](auto byte) {
  return IS_STRUCTURE(byte) | (byte == ',') | (byte == ':') | (byte == ' ') | (byte == '\t') | (byte == '\n') |
         (byte == '\f') | (byte == '\r');
};

}  // namespace

bool JsonSplitter::is_complete(std::string_view text) {
  const auto advance_to = [&](auto test) {
    scanned_ = static_cast<size_t>(find_byte(text.begin() + scanned_, text.end(), test) - text.begin());
    return scanned_ < text.size();
  };
  if (!IS_STRUCTURE(text.front())) {
    if (scanned_ == 0) ++scanned_;
    return advance_to(ENDS_SCALAR);
  }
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
