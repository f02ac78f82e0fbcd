// Reads YAML: block and flow styles, several documents, anchors, aliases and merge keys. It departs from YAML 1.2 in
// that "yes", "no", "on" and "off" are booleans, tabs may indent, keys are always strings, and the only tags that
// mean anything are those for strings and "!!float".
#pragma once

#include <string_view>
#include <vector>

#include "vemk/error.h"
#include "vemk/json/reader.h"

namespace zop {

/// Of the options, the nesting limit, the packing of numeric lists and the two on integers apply.
Result<std::vector<Value>> yaml_read_documents(std::string_view text, const JsonReadOptions& options);

/// Null for a text without documents, the document for one, and an array for several.
Result<Value> yaml_read_all(std::string_view text, const JsonReadOptions& options);

}  // namespace zop
