// When and how the YAML writer quotes a string. Texts are valid UTF-8.
#pragma once

#include <string_view>

#include "platform/byte_buffer.h"

namespace zop::yaml {

/// Whether `text` reads back as that string without quotes, both here and by the rules of YAML 1.1.
bool yaml_plain_safe(std::string_view text);

/// Whether `text` means something else at the very start of a line: the end of a document, or a byte-order mark.
bool is_special_at_line_start(std::string_view text);

/// Appends `text` in double quotes, on one line.
void yaml_quote(ByteBuffer& out, std::string_view text);

/// Appends a string that JSON has quoted, with an escape for each character that YAML does not take raw. Every escape
/// of JSON means the same in YAML.
void yaml_requote_json(ByteBuffer& out, std::string_view json);

}  // namespace zop::yaml
