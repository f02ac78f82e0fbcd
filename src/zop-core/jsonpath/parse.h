#pragma once

#include <string_view>

#include "zop-core/jsonpath/query.h"
#include "zop-core/jsonpath/scanner.h"

namespace zop {

/// Parses a whole query, which is valid UTF-8, and checks its types.
JsonPathResult<JsonPath> jsonpath_parse(std::string_view text);

}  // namespace zop
