/*
 * Cuts a text into lines and finds where comments, quoted runs, properties and mapping colons
 * begin or end on one. The lines are views into the caller's text, which must outlive them.
 * split_lines judges each line alone and may cut a "#" that lies in a quoted run from an earlier
 * line, so continued_quote_text starts again from `raw`.
 */
#include "vemk/yaml/lines.h"

#include <algorithm>

#include "platform/utf8.h"

namespace zop::yaml {
namespace {

constexpr size_t NOT_FOUND = std::string_view::npos;

/// `first_after` is the byte that stands before `text` on its line, a blank at the line's start.
std::string_view without_comment(std::string_view text, char first_after = ' ') {
  if (!text.contains('#')) return text;
  NodeStart start;
  // With a closing quote as `first_after`, `start` is no longer at a node's start, so a quote that
  // follows opens nothing.
  if (!is_blank(first_after)) start.see(first_after);
  for (size_t i = 0; i < text.size(); ++i) {
    const char before = i == 0 ? first_after : text[i - 1];
    if (text[i] == '#' && is_blank(before)) return text.substr(0, i);
    if (is_quote(text[i]) && start.here()) {
      i = find_closing_quote(text, i + 1, text[i]);
      // A quote left open here runs on into the next line, so no later "#" on this one can be a
      // comment.
      if (i == NOT_FOUND) break;
    }
    start.see(text[i]);
  }
  return text;
}

/// The colon that follows a key which ends at `key_end`, with nothing but blanks between them.
std::optional<size_t> colon_behind(std::string_view content, size_t key_end) {
  const std::string_view rest = skip_while(content.substr(key_end), is_blank);
  if (!starts_with_indicator(rest, ":")) return std::nullopt;
  return content.size() - rest.size();
}

}  // namespace

std::vector<YamlLine> split_lines(std::string_view text) {
  if (text.starts_with(BYTE_ORDER_MARK)) text.remove_prefix(BYTE_ORDER_MARK.size());
  std::vector<YamlLine> lines;
  lines.reserve(static_cast<size_t>(std::ranges::count(text, '\n')) + 1);
  while (!text.empty()) {
    std::string_view raw = text.substr(0, text.find('\n'));
    text.remove_prefix(std::min(raw.size() + 1, text.size()));
    if (raw.ends_with('\r')) raw.remove_suffix(1);
    // The views are only narrowed, so `content` points into `raw` even when it is empty: a line of
    // three spaces has indent 3.
    const std::string_view content = without_trailing(without_comment(skip_while(raw, is_blank)), is_blank);
    lines.push_back({raw, content, content.data() - raw.data()});
  }
  return lines;
}

std::string_view continued_quote_text(const YamlLine& line, char quote) {
  const std::string_view text = skip_while(line.raw, is_blank);
  const size_t close = find_closing_quote(text, 0, quote);
  if (close == NOT_FOUND) return text;
  // Passing the quote keeps a "#" right behind it from counting as a comment. Of `b" # c` only
  // `b"` is left.
  const std::string_view rest = without_comment(text.substr(close + 1), quote);
  return without_trailing(text.substr(0, close + 1 + rest.size()), is_blank);
}

size_t find_closing_quote(std::string_view text, size_t from, char quote) {
  for (size_t i = from; i < text.size(); ++i) {
    // A pair is skipped whole: in `'it''s'`, searched from 1, the quotes at 3 and 4 are passed and
    // 6 is returned.
    if (quote == '"' ? text[i] == '\\' : text.substr(i).starts_with("''")) {
      ++i;
    } else if (text[i] == quote) {
      return i;
    }
  }
  return NOT_FOUND;
}

size_t PropertyReader::property_length(std::string_view text) {
  if (text.starts_with("!<") && may_hold_closing_angle_) {
    if (const size_t angle = text.find('>'); angle != NOT_FOUND) return angle + 1;
    // Text is only taken off the front, so what is left later cannot hold a '>' either.
    may_hold_closing_angle_ = false;
  }
  return std::min(text.find_first_of(" \t\n,]}"), text.size());
}

void PropertyReader::take_one(std::string_view& text, NodeProps& props) {
  const size_t length = property_length(text);
  const std::string_view name = text.substr(1, length - 1);
  if (text.front() == '&') {
    props.anchor = name;
  } else {
    props.tag = name.empty() ? "!" : name;
  }
  text.remove_prefix(length);
}

NodeProps PropertyReader::take_pair(std::string_view& text) {
  NodeProps props;
  for (int count = 0; count < 2 && starts_with_property(text); ++count) {
    take_one(text, props);
    text = skip_while(text, is_blank);
  }
  return props;
}

std::optional<size_t> yaml_find_mapping_colon(std::string_view content) {
  std::string_view key = content;
  yaml_parse_properties(key);
  if (key.empty()) return std::nullopt;
  const size_t start = content.size() - key.size();
  switch (key.front()) {
    case '"':
    case '\'': {
      const size_t quote = find_closing_quote(content, start + 1, key.front());
      return quote == NOT_FOUND ? std::nullopt : colon_behind(content, quote + 1);
    }
    // The name runs to the next blank: `*a : 1` has its colon at 3, but in `*a: 1` the colon
    // belongs to the name and there is no entry.
    case '*': return colon_behind(content, std::min(content.find_first_of(" \t", start), content.size()));
    case '>':
    case '|':
    case '[':
    case '{': return std::nullopt;
    default:
      for (size_t colon = content.find(':', start); colon != NOT_FOUND; colon = content.find(':', colon + 1)) {
        if (starts_with_indicator(content.substr(colon), ":")) return colon;
      }
      return std::nullopt;
  }
}

}  // namespace zop::yaml
