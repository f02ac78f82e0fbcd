#pragma once

#include <string_view>

#include "platform/byte_buffer.h"

namespace zop {

/// Appends what stands between the quotation marks of a JSON string. Invalid UTF-8 becomes replacement characters, and
/// DEL is escaped like the control characters; with `ascii`, so is everything above it.
void append_string_content(ByteBuffer& out, std::string_view text, bool ascii);

}  // namespace zop
