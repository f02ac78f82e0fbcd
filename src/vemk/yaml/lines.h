// The YAML reader decides everything line by line. This file cuts a text into lines and recognises what stands on one.
#pragma once

#include <cstdint>
#include <optional>
#include <string_view>
#include <vector>

namespace zop::yaml {

/// The blanks within a line, and with them the line breaks.
constexpr bool is_blank(char c) { return c == ' ' || c == '\t'; }
constexpr bool is_space(char c) { return is_blank(c) || c == '\n' || c == '\r'; }
constexpr bool is_quote(char c) { return c == '"' || c == '\''; }
constexpr bool ends_flow_item(char c) { return c == ',' || c == ']' || c == '}'; }

constexpr std::string_view skip_while(std::string_view text, bool (*matches)(char)) {
  while (!text.empty() && matches(text.front())) text.remove_prefix(1);
  return text;
}

constexpr std::string_view without_trailing(std::string_view text, bool (*matches)(char)) {
  while (!text.empty() && matches(text.back())) text.remove_suffix(1);
  return text;
}

/// Whether `text` starts with `indicator` followed by a blank or by nothing.
constexpr bool starts_with_indicator(std::string_view text, std::string_view indicator) {
  return text.starts_with(indicator) && (text.size() == indicator.size() || is_blank(text[indicator.size()]));
}

struct YamlLine {
  std::string_view raw;      ///< without its line break
  std::string_view content;  ///< without indentation, comment and trailing blanks; readers consume it from the left
  int64_t indent;            ///< a tab is one column; for a node behind "- ", the column of that node

  bool blank() const { return content.empty(); }
  int64_t column() const { return content.data() - raw.data(); }
  bool is_sequence_entry() const { return starts_with_indicator(content, "-"); }
  bool is_marker(std::string_view marker) const { return starts_with_indicator(raw, marker); }
};

std::vector<YamlLine> split_lines(std::string_view text);

/// Follows the bytes of a text to tell where a node may start, and so whether a quote opens a quoted scalar there or
/// stands inside a plain one, as in "rock 'n roll": at the start, right after ",", ":", "[" or "{", and after the
/// blanks behind a "-", a "?", a document marker or a property.
class NodeStart {
 public:
  bool here() const {
    if (last_ == '\0' || std::string_view(",:[{").contains(last_)) return true;
    const bool indicator_word = (word_start_ == '-' || word_start_ == '?') && last_ == word_start_;
    return word_ended_ && (indicator_word || word_start_ == '!' || word_start_ == '&');
  }

  void see(char c) {
    if (is_blank(c) || c == '\n') {
      word_ended_ = true;
      return;
    }
    if (word_ended_) word_start_ = c;
    word_ended_ = c == '[' || c == '{' || c == ',';
    last_ = c;
  }

 private:
  char last_ = '\0';        ///< the last byte that is not a blank
  char word_start_ = '\0';  ///< the first byte of the word that `last_` ends
  bool word_ended_ = true;  ///< whether a blank, a line break or a bracket came after that word
};

/// Where the run that `quote` has opened before `from` is closed, or `npos`.
size_t find_closing_quote(std::string_view text, size_t from, char quote);

/// The text of a line on which a quoted run that an earlier line opened goes on. Up to where the run closes it is all
/// text, a "#" and trailing blanks included; a comment can only follow the run.
std::string_view continued_quote_text(const YamlLine& line, char quote);

/// What is written before a node. The tag lacks its first '!', unless that is all there is.
struct NodeProps {
  std::string_view anchor;
  std::string_view tag;

  bool empty() const { return anchor.empty() && tag.empty(); }
  bool has_string_tag() const { return tag == "!" || tag == "!str" || tag == "<tag:yaml.org,2002:str>"; }
};

constexpr bool starts_with_property(std::string_view text) { return text.starts_with('&') || text.starts_with('!'); }

/// Takes anchors and tags off the front of one text.
class PropertyReader {
 public:
  /// `text` must start with a property.
  void take_one(std::string_view& text, NodeProps& props);
  /// At most two, with the blanks behind each.
  NodeProps take_pair(std::string_view& text);

 private:
  size_t property_length(std::string_view text);

  bool may_hold_closing_angle_ = true;  ///< spares each further "!<" a search to the end of the text
};

inline NodeProps yaml_parse_properties(std::string_view& text) {
  return starts_with_property(text) ? PropertyReader().take_pair(text) : NodeProps{};
}

/// Where the colon is, if `content` is a "key: value" entry.
std::optional<size_t> yaml_find_mapping_colon(std::string_view content);

}  // namespace zop::yaml
