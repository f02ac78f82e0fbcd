// Unicode's character properties and case mappings.
#pragma once

#include <string>
#include <string_view>

#include "zop-core/re/code_set.h"

namespace zop::re {

/// The characters of a general category, a script or a binary property, as in "Lu", "Greek", "sc=Grek" or
/// "White_Space"; null for an unknown name. Case, spaces, hyphens and underscores do not count. The set lives as long
/// as the program.
const CodeSet* find_property(std::string_view name);

/// The full case mappings, which are one to three characters long.
std::u32string lowercase_mapping(char32_t code);
std::u32string uppercase_mapping(char32_t code);

/// The first character of the lowercase mapping.
char32_t simple_lowercase(char32_t code);

/// The one character that stands for all that differ from `code` only in case.
char32_t simple_fold(char32_t code);

/// `set` and every character that folds as one of its members does.
CodeSet with_case_variants(const CodeSet& set);

}  // namespace zop::re
