// A JSON-Mmap table names each value by a path text: "$", an optional root number, then any number of
//     .key           up to the next "." or "["
//     ['key']        in which a backslash takes the next byte literally
//     [index]
#pragma once

#include <array>
#include <optional>
#include <string>
#include <string_view>
#include <variant>
#include <vector>

#include "vemk/value/value.h"

namespace zop {

/// A key or an index.
using PathStep = std::variant<std::string, uint64_t>;

struct MmapPath {
  uint64_t root = 0;  ///< 0 is the document
  std::vector<PathStep> segments;

  bool operator==(const MmapPath&) const = default;
};

/// Where a writer has put the value at `path`.
struct PathRange {
  std::string path;
  uint64_t offset = 0;  ///< counted from 1
  uint64_t length = 0;
  uint64_t whitespace_before = 0;
  uint64_t whitespace_after = 0;

  bool operator==(const PathRange&) const = default;
};

/// The numbers of a range, in the order in which a table lists them.
inline constexpr std::array LOCATOR_FIELDS{&PathRange::offset, &PathRange::length, &PathRange::whitespace_before,
                                           &PathRange::whitespace_after};

struct RangedDocument {
  ByteBuffer bytes;
  std::vector<PathRange> ranges;
};

/// The path of a member, whose name may be any bytes.
std::string child_path(std::string_view base, std::string_view key);
/// The path of an element.
std::string child_path(std::string_view base, uint64_t index);

std::optional<MmapPath> parse_mmap_path(std::string_view text);

/// How far a path leads into a value through plain arrays and objects.
struct PathEnd {
  const Value* value;  ///< the last value that it reaches
  size_t steps;        ///< the number of its segments that lead there
  size_t length;       ///< the length of the text of "$" and those segments
};

/// The value that `path` leads to, or the typed array that it leads into on the way, whose items are left to whoever
/// indexes it; none if it leads nowhere.
std::optional<PathEnd> reach_path(const Value& root, std::string_view path);

/// The value that `path` leads to through plain arrays and objects, or null.
const Value* value_at_path(const Value& root, std::string_view path);

}  // namespace zop
