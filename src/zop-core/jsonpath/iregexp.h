// I-Regexp (RFC 9485), the patterns of JSONPath's match() and search().
#pragma once

#include <optional>
#include <string>
#include <string_view>

#include "vemk/value/string.h"

namespace zop {

/// The pattern, which is valid UTF-8, in the syntax of `Regex`; none if it is not an I-Regexp.
std::optional<std::string> iregexp_to_regex(std::string_view pattern);

enum class RegexExtent : uint8_t { Anywhere, WholeText };

/// False also when the pattern is not valid.
bool iregexp_matches(const String& pattern, const String& text, RegexExtent extent);

}  // namespace zop
