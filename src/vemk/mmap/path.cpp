/*
 * Builds path texts and follows them into a value. Parsing eats the text from the front, one
 * segment at a time, and `walk_path` runs the same segment reader again beside the parsed steps to
 * learn how much text each step covers. The two lookups at the end differ in what they make of a
 * walk that stops early: one accepts a stop at a typed array, the other wants the whole path used.
 */
#include "vemk/mmap/path.h"

#include <fmt/core.h>

#include <charconv>

#include "platform/ascii.h"

namespace zop {
namespace {

// Each of these removes what it reads from the front of `text`.

bool take_prefix(std::string_view& text, std::string_view prefix) {
  if (!text.starts_with(prefix)) return false;
  text.remove_prefix(prefix.size());
  return true;
}

// Fails without touching `text` if it does not start with a digit or if the number exceeds 64
// bits.
std::optional<uint64_t> take_number(std::string_view& text) {
  uint64_t number = 0;
  const auto [end, error] = std::from_chars(text.begin(), text.end(), number);
  if (error != std::errc()) return std::nullopt;
  text = std::string_view(end, text.end());
  return number;
}

std::optional<PathStep> take_quoted_key(std::string_view& text) {
  std::string key;
  // The quote is tested before a backslash is removed, so an escaped quote cannot end the key:
  // from a\'b'] the loop takes a, drops the backslash, takes the quote and b, and stops at the
  // last quote.
  while (!text.starts_with('\'')) {
    take_prefix(text, "\\");
    // Reached when the closing quote is missing or a backslash is the last byte.
    if (text.empty()) return std::nullopt;
    key += text.front();
    text.remove_prefix(1);
  }
  if (!take_prefix(text, "']")) return std::nullopt;
  return key;
}

std::optional<PathStep> take_segment(std::string_view& text) {
  if (take_prefix(text, ".")) {
    // The key may be empty, as in "$.", and runs to the end of the text if no "." or "[" follows.
    std::string key(text.substr(0, text.find_first_of(".[")));
    text.remove_prefix(key.size());
    return key;
  }
  // Has to be tried before the plain "[", which is a prefix of it.
  if (take_prefix(text, "['")) return take_quoted_key(text);
  if (!take_prefix(text, "[")) return std::nullopt;
  const std::optional<uint64_t> index = take_number(text);
  if (!index || !take_prefix(text, "]")) return std::nullopt;
  return *index;
}

// A key fits only an object and an index only a plain array. A typed array therefore has no
// children here, and a walk stops at it.
const Value* child_at(const Value& parent, const PathStep& step) {
  if (const auto* key = std::get_if<std::string>(&step))
    return parent.is_object() ? parent.object().get(*key) : nullptr;
  const uint64_t index = std::get<uint64_t>(step);
  return parent.is_array() && index < parent.array().size() ? &parent.array()[index] : nullptr;
}

/// As far as `path` leads, which is to its end or to the first of its segments that leads nowhere from where it is.
std::optional<PathEnd> walk_path(const Value& root, std::string_view path) {
  // The whole path is parsed up front, so a malformed tail gives no result even if the start leads
  // somewhere. Roots other than 0 are refused.
  const std::optional<MmapPath> parsed = parse_mmap_path(path);
  if (!parsed || parsed->root != 0) return std::nullopt;
  std::string_view rest = path.substr(1);
  if (!rest.empty() && is_digit(rest.front())) take_number(rest);  // "$0" is the document too
  PathEnd end{.value = &root, .steps = 0, .length = path.size() - rest.size()};
  for (const PathStep& step : parsed->segments) {
    const Value* child = child_at(*end.value, step);
    if (!child) break;
    // Called for its effect on `rest`; the step itself is already known. For "$.a[2]" where a is a
    // typed array, the length goes from 1 to 3 and the walk then stops, with `steps` at 1.
    take_segment(rest);
    end = {.value = child, .steps = end.steps + 1, .length = path.size() - rest.size()};
  }
  return end;
}

}  // namespace

std::string child_path(std::string_view base, std::string_view key) {
  // The dotted form is for keys that hold no character with a meaning in a path. The key a.b
  // becomes ['a.b'], and an empty key becomes [''].
  if (!key.empty() && key.find_first_of("'.[\\]") == std::string_view::npos) return fmt::format("{}.{}", base, key);
  std::string path = std::string(base) + "['";
  for (const char byte : key) {
    if (byte == '\'' || byte == '\\') path += '\\';
    path += byte;
  }
  return path + "']";
}

std::string child_path(std::string_view base, uint64_t index) { return fmt::format("{}[{}]", base, index); }

std::optional<MmapPath> parse_mmap_path(std::string_view text) {
  if (!take_prefix(text, "$")) return std::nullopt;
  // A missing number means root 0, while one that is too large makes the whole path invalid.
  const std::optional<uint64_t> root = !text.empty() && is_digit(text.front()) ? take_number(text) : 0;
  if (!root) return std::nullopt;
  MmapPath path{.root = *root};
  // Ends because a segment that is read takes at least one byte.
  while (!text.empty()) {
    std::optional<PathStep> segment = take_segment(text);
    if (!segment) return std::nullopt;
    path.segments.push_back(*std::move(segment));
  }
  return path;
}

std::optional<PathEnd> reach_path(const Value& root, std::string_view path) {
  const std::optional<PathEnd> end = walk_path(root, path);
  // A path that stops short is still good if it stopped at a typed array; `length` then tells the
  // caller where the unused part begins.
  if (!end || (end->length != path.size() && !end->value->is_ndarray())) return std::nullopt;
  return end;
}

const Value* value_at_path(const Value& root, std::string_view path) {
  const std::optional<PathEnd> end = walk_path(root, path);
  return end && end->length == path.size() ? end->value : nullptr;
}

}  // namespace zop
