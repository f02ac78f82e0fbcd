#pragma once

#include <expected>
#include <string>
#include <string_view>

#include "vemk/value/value.h"

namespace zop {

/// Reads the text of `fromjson`, --argjson and --jsonargs just as inputs are read. The error is the reader's message.
std::expected<Value, std::string> parse_json_text(std::string_view text);

}  // namespace zop
