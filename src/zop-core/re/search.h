// What every matching machine is asked and answers.
#pragma once

#include <expected>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "platform/try.h"

namespace zop {

/// The error is a message for the user.
template <class T>
using RegexResult = std::expected<T, std::string>;

struct RegexOptions {
  bool case_insensitive = false;
  bool dot_all = false;     ///< the dot also matches a line feed
  bool multi_line = false;  ///< ^ and $ also match next to a line feed
  bool extended = false;    ///< white space and comments between atoms are ignored

  bool operator==(const RegexOptions&) const = default;
};

/// The text to search, which is valid UTF-8.
struct Subject {
  std::string_view text;
  bool is_ascii = false;  ///< known to be so, which allows a cheaper search
};

/// The bytes of a subject from `start` up to `end`.
struct Span {
  size_t start;
  size_t end;

  bool empty() const { return start == end; }
  std::string_view in(std::string_view text) const { return text.substr(start, end - start); }
  bool operator==(const Span&) const = default;
};

/// Receives the span of the whole match and then of each group; none for a group that took no part. It may be shorter
/// than the pattern has groups, or empty: the less is asked for, the faster the search.
using GroupSpans = std::span<std::optional<Span>>;

/// One entry for the whole match and one for each group; empty where there is no name.
using GroupNames = std::vector<std::string>;

}  // namespace zop
