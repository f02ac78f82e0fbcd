#include "zop-core/fmt/string_text.h"

#include <fmt/format.h>

#include "platform/utf8.h"

namespace zop {

void append_string_content(ByteBuffer& out, std::string_view text, bool ascii) {
  constexpr std::string_view NAMED = "\b\t\n\f\r\"\\";
  constexpr std::string_view NAMES = "btnfr\"\\";
  while (!text.empty()) {
    const auto [code, length, valid] = decode_utf8(text);
    text.remove_prefix(length);
    // Without the range check the cast would turn U+0122 into a quotation mark.
    if (const size_t name = code < 0x80 ? NAMED.find(static_cast<char>(code)) : NAMED.npos; name != NAMED.npos) {
      out.push_back('\\');
      out.push_back(static_cast<uint8_t>(NAMES[name]));
    } else if (code >= 0x20 && code != 0x7F && (code < 0x80 || !ascii)) {
      append_utf8(out, code);
    } else if (code > 0xFFFF) {
      // A surrogate pair: U+1F600 gives 0xD7C0 + 0x7D = d83d and 0xDC00 + 0x200 = de00.
      out.append(fmt::format("\\u{:04x}\\u{:04x}", 0xD7C0 + (code >> 10), 0xDC00 + (code & 0x3FF)));
    } else {
      out.append(fmt::format("\\u{:04x}", uint32_t{code}));
    }
  }
}

}  // namespace zop
