/*
 * Reads the node that starts at the current line's content. parse_node takes its properties, then
 * descends to the lines below if nothing else stands there, or picks a routine by the first
 * character. The routines here move `current_` past the lines they use and stop at
 * `document_end_`. An anchor is registered only once its node has been read.
 */
#include "vemk/yaml/parser.h"
#include "vemk/yaml/scalars.h"

namespace zop::yaml {

/// A scalar, an alias or a flow collection. If no properties came before it, it may bring its own.
Result<Value> YamlParser::parse_node(int64_t parent, NodeProps props, size_t depth) {
  std::string_view node = line().content;
  if (props.empty()) props = yaml_parse_properties(node);
  if (node.empty()) {
    ++current_;
    return anchored(props, TRY(parse_nested_block(parent, depth)));
  }
  last_node_was_quoted_ = is_quote(node.front());
  return anchored(props, TRY(parse_bare_node(node, parent, props)));
}

Result<Value> YamlParser::parse_bare_node(std::string_view node, int64_t parent, const NodeProps& props) {
  switch (node.front()) {
    case '|':
    case '>': return parse_block_scalar(node, parent);
    case '"':
    case '\'': return parse_quoted_node(node);
    case '[':
    case '{': return parse_flow_node(node);
    case '*': return resolve_alias(node.substr(1), current_++);
    default: return parse_plain_node(node, parent, props);
  }
}

Result<Value> YamlParser::parse_block_scalar(std::string_view header, int64_t parent) {
  const std::optional<BlockScalarStyle> style = parse_block_scalar_header(header);
  if (!style) return yaml_error(current_, "unexpected text after a block scalar's indicator");
  ++current_;
  std::optional<int64_t> indentation;
  // The indicator counts from the parent, and a root's -1 counts as 0: "|2" gives 4 under a parent
  // at 2, and 2 at the root.
  if (style->indentation > 0) indentation = style->indentation + std::max<int64_t>(parent, 0);
  return make_string(join_block_scalar(take_block_scalar_lines(parent, indentation), *style));
}

/// Only spaces indent a block scalar, unless its first line is deep enough only with its tabs.
std::vector<std::string_view> YamlParser::take_block_scalar_lines(int64_t parent, std::optional<int64_t> indentation) {
  std::vector<std::string_view> body;
  bool tabs_indent = false;
  for (; !at_end(); ++current_) {
    const std::string_view raw = line().raw;
    const auto length = std::ssize(raw);
    const int64_t spaces = std::ranges::find_if(raw, [](char c) { return c != ' '; }) - raw.begin();
    if (!indentation && spaces < length) {
      tabs_indent = spaces <= parent;
      // Ends the scalar if even the tabs make the line no deeper than the parent, or if it holds
      // only blanks. Otherwise tabs count: under a parent at 0, a tab before the text gives
      // indentation 1.
      if (tabs_indent && (line().indent <= parent || line().indent == length)) break;
      indentation = tabs_indent ? line().indent : spaces;
    }
    const int64_t width = tabs_indent ? line().indent : spaces;
    // `width < length` means that a byte other than a space has been seen, so `indentation` is
    // set. A line of spaces alone never ends the scalar.
    if (width < length && width < *indentation) break;
    // Until the indentation is known, lines of spaces are cut to nothing; after that, spaces
    // beyond it stay.
    body.push_back(raw.substr(static_cast<size_t>(std::min(indentation.value_or(length), length))));
  }
  return body;
}

Result<Value> YamlParser::parse_quoted_node(std::string_view node) {
  const size_t first_line = current_++;
  // What looked like a comment may lie inside the quotes.
  std::string_view text(node.begin(), lines_[first_line].raw.end());
  std::string joined;
  if (find_closing_quote(text, 1, node.front()) == std::string_view::npos) {
    joined = text;
    for (bool closed = false; !closed && !at_end(); ++current_) {
      const std::string_view next = skip_while(line().raw, is_blank);
      joined.append(1, '\n').append(next);
      // Searching each line alone finds the same quote as searching `joined`: the '\n' between
      // them keeps an escape or a '' from spanning two lines.
      closed = find_closing_quote(next, 0, node.front()) != std::string_view::npos;
    }
    text = joined;
  }
  String value = TRY(take_quoted(text, first_line));
  text = skip_while(text, is_space);
  if (!text.empty() && text.front() != '#') return yaml_error(first_line, "unexpected text after a quoted string");
  return value;
}

/// A plain scalar goes on over the deeper lines that are no mapping entries.
Value YamlParser::parse_plain_node(std::string_view node, int64_t parent, const NodeProps& props) {
  std::string joined;
  for (++current_;;) {
    const size_t next = next_content_line(current_);
    if (next == document_end_ || lines_[next].indent <= parent || yaml_find_mapping_colon(lines_[next].content)) break;
    if (joined.empty()) joined = node;
    // One '\n' for the line's own break and one for each blank line passed over, so that folding
    // still sees them.
    joined.append(next - current_ + 1, '\n').append(lines_[next].content);
    current_ = next + 1;
  }
  return joined.empty() ? plain_scalar(node, props) : plain_scalar(yaml_fold_plain(joined), props);
}

}  // namespace zop::yaml
