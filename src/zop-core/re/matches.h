// Regular expressions as the filter language uses them: flag letters, a cache, and matches as values.
#pragma once

#include <memory>

#include "zop-core/re/regex.h"
#include "zop-core/val/error.h"

namespace zop {

struct CompiledRegex {
  Regex regex;
  bool global = false;        ///< every match is wanted, not only the first
  bool ignore_empty = false;  ///< matches of no length are dropped
};

/// Compiles a pattern, unless this thread has done so lately. `flags` is null or a string of the letters g, i, x, n, p,
/// s and l.
EvalResult<std::shared_ptr<const CompiledRegex>> cached_regex(const Value& pattern, const Value& flags);

/// The lossy text of `value`, which must be a string.
EvalResult<String> text_to_match(const Value& value);

/// Whether there is any match that is not dropped.
EvalResult<bool> has_match(const CompiledRegex& compiled, const String& text);

/// For each match in turn, the spans of its first `group_count` groups, of which the whole match is the first. In an
/// empty match every group counts as empty.
EvalResult<std::vector<std::optional<Span>>> find_matches(const CompiledRegex& compiled, const String& text,
                                                          size_t group_count);

/// An object for each match, with its offset, length, string and captures. Offsets and lengths count characters.
EvalResult<Array> build_match_objects(const CompiledRegex& compiled, const String& text);

/// The text of a group, or null if it took no part.
inline Value group_value(std::optional<Span> span, std::string_view text) {
  return span ? string_from_str(span->in(text)) : Value();
}

}  // namespace zop
