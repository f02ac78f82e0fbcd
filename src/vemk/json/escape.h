// JSON strings as the data library's writer and the filter language's printer both write them.
#pragma once

#include <string>
#include <string_view>

#include "platform/byte_buffer.h"

namespace zop {

/// What is changed besides quotes, backslashes and the bytes below 0x20.
enum class JsonEscaping {
  Minimal,  ///< nothing, not even invalid UTF-8
  Slash,    ///< "/" is escaped
  Text,     ///< U+007F is escaped, and invalid UTF-8 becomes U+FFFD
  Ascii,    ///< as `Text`, and everything beyond ASCII is escaped
};

/// Appends `bytes` in quotes.
void append_json_string(ByteBuffer& out, std::string_view bytes, JsonEscaping escaping = JsonEscaping::Minimal);

/// The same without the quotes, for a text that is written in pieces.
void append_json_escaped(ByteBuffer& out, std::string_view bytes, JsonEscaping escaping);

/// `bytes` in quotes, with minimal escaping.
std::string json_quote(std::string_view bytes);

}  // namespace zop
