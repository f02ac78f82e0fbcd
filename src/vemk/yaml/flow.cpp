/*
 * Parses flow collections, the bracketed form of YAML, in two passes. `parse_flow_node` first
 * counts brackets to find the last line and joins the lines with line breaks. `FlowReader` then
 * descends recursively through the joined text, taking what it has read off the front of `text_`.
 * Anchors, aliases, scalars and the builder are those of the surrounding `YamlParser`, so flow and
 * block nodes can refer to one another.
 */
#include "platform/stack.h"
#include "vemk/yaml/parser.h"
#include "vemk/yaml/scalars.h"

namespace zop::yaml {
namespace {

/// Follows the brackets of a flow collection, line by line, to tell where it ends.
class BracketCounter {
 public:
  bool is_open() const { return open_ > 0; }
  /// The quote of a run that the lines so far have left open, or '\0'.
  char open_quote() const { return quote_; }

  // Square and curly brackets share one count, so "[}" counts as closed here; the reader reports
  // the mismatch later.
  void scan(std::string_view line) {
    start_.see('\n');
    for (size_t i = 0; i < line.size(); ++i) {
      const char c = line[i];
      if (quote_ != '\0') {
        // Jumps to the closing quote, so brackets inside quotes are not counted. If the line has
        // no closing quote, `quote_` stays set and the next line begins inside the run.
        i = find_closing_quote(line, i, quote_);
        if (i == std::string_view::npos) return;
        quote_ = '\0';
      } else if (c == '[' || c == '{') {
        ++open_;
      } else if (c == ']' || c == '}') {
        // A quote counts only where a node can start; elsewhere it is ordinary text.
        --open_;
      } else if (is_quote(c) && start_.here()) {
        quote_ = c;
      }
      start_.see(line[i]);
    }
  }

 private:
  int64_t open_ = 0;
  char quote_ = '\0';  ///< that of the quoted run which is still open
  NodeStart start_;
};

constexpr bool is_separator(char c) { return is_blank(c) || c == '\n'; }
constexpr bool ends_word(char c) { return is_space(c) || ends_flow_item(c); }

// A colon ends the scalar only before a space, the end of an item or the end of the text, and "#"
// only after a separator: "a: b" gives 1 and "a #b" gives 2, but "a:b" and "a#b" are taken whole.
size_t plain_scalar_length(std::string_view text) {
  for (size_t i = 0; i < text.size(); ++i) {
    if (ends_flow_item(text[i])) return i;
    if (text[i] == ':' && (i + 1 == text.size() || ends_word(text[i + 1]))) return i;
    if (text[i] == '#' && i > 0 && is_separator(text[i - 1])) return i;
  }
  return text.size();
}

}  // namespace

/// Reads one flow collection whose lines have been joined. Every error names the line on which it starts.
class YamlParser::FlowReader {
 public:
  // `text` is only viewed, so it must outlive the reader.
  FlowReader(YamlParser& parser, std::string_view text, size_t line) : parser_(parser), text_(text), line_(line) {}

  Result<Value> read() {
    Value collection = TRY(parse_node(0));
    if (skip_spaces()) return error("unexpected text after a flow collection");
    return collection;
  }

 private:
  std::unexpected<DataError> error(std::string_view message) const { return parser_.yaml_error(line_, message); }

  /// Tells whether any text is left.
  bool skip_spaces() {
    text_ = skip_while(text_, is_space);
    return !text_.empty();
  }

  bool accept(char c) {
    // Leading spaces are dropped even when the character does not match; callers rely on this when
    // they test `text_` directly afterwards.
    if (!skip_spaces() || text_.front() != c) return false;
    text_.remove_prefix(1);
    return true;
  }

  std::string_view take(size_t length) {
    const std::string_view taken = text_.substr(0, length);
    text_.remove_prefix(length);
    return taken;
  }

  Result<Value> parse_node(size_t depth) {
    if (depth > parser_.options_.max_depth) return error("nested too deeply");
    skip_spaces();
    // The "?" of an explicit key is simply dropped, so "[? a : b]" reads like "[a : b]". In "?a"
    // it belongs to the scalar.
    if (text_.size() >= 2 && text_[0] == '?' && is_separator(text_[1])) text_.remove_prefix(1);
    if (!skip_spaces()) return error("a flow collection ends early");
    NodeProps props;
    for (; starts_with_property(text_); skip_spaces()) properties_.take_one(text_, props);
    return parser_.anchored(props, TRY(parse_bare_node(props, depth)));
  }

  Result<Value> parse_bare_node(const NodeProps& props, size_t depth) {
    if (accept('[')) return with_stack([&] { return parse_sequence(depth + 1); });
    if (accept('{')) return with_stack([&] { return parse_mapping(depth + 1); });
    if (accept('*')) {
      const auto length = static_cast<size_t>(std::ranges::find_if(text_, ends_word) - text_.begin());
      return parser_.resolve_alias(take(length), line_);
    }
    if (!text_.empty() && is_quote(text_.front())) return parser_.take_quoted(text_, line_);
    // In "a : 1" the scalar runs up to the colon, so the blank before it has to be cut off.
    const std::string_view plain = without_trailing(take(plain_scalar_length(text_)), is_separator);
    if (plain.contains('\n')) return parser_.plain_scalar(yaml_fold_plain(plain), props);
    return parser_.plain_scalar(plain, props);
  }

  /// What follows a colon, which may be nothing.
  Result<Value> parse_value(size_t depth) {
    // Covers "{a: , b: 1}" and "{a:}", where the value is null.
    if (!skip_spaces() || ends_flow_item(text_.front())) return Value();
    return parse_node(depth);
  }

  Result<Value> parse_sequence(size_t depth) {
    const size_t mark = parser_.builder_.array_mark();
    while (!accept(']')) {
      Value item = TRY(parse_node(depth));
      // A colon after an item makes it a mapping with a single entry: "[a: 1, b]" holds {a: 1} and
      // "b".
      if (accept(':')) {
        const String key = TRY(parser_.key_text(item, line_));
        item = ObjectMap{{key, TRY(parse_value(depth))}};
      }
      parser_.builder_.push_item(std::move(item));
      // The closing bracket is only looked at here; the loop condition consumes it. This also
      // allows a trailing comma, as in "[a, ]".
      if (!accept(',') && !text_.starts_with(']')) return error("',' or ']' was expected in a flow sequence");
    }
    return parser_.finish_list(mark);
  }

  Result<Value> parse_mapping(size_t depth) {
    const size_t mark = parser_.builder_.object_mark();
    while (!accept('}')) {
      String key = TRY(parser_.key_text(TRY(parse_node(depth)), line_));
      // A key without a colon gets null, so "{a, b: 1}" has two entries.
      Value value = accept(':') ? TRY(parse_value(depth)) : Value();
      parser_.builder_.push_entry(std::move(key), std::move(value));
      if (!accept(',') && !text_.starts_with('}')) return error("',' or '}' was expected in a flow mapping");
    }
    return parser_.builder_.finish_object(mark);
  }

  YamlParser& parser_;
  std::string_view text_;  ///< what is still unread
  size_t line_;
  PropertyReader properties_;
};

Result<Value> YamlParser::parse_flow_node(std::string_view node) {
  // The starting line is remembered for error messages, since the cursor is past the whole
  // collection by the time it is read.
  const size_t first_line = current_++;
  BracketCounter brackets;
  brackets.scan(node);
  std::string joined;
  // A collection that closes on its first line is read in place, without a copy.
  if (brackets.is_open()) {
    joined = node;
    // If the document ends while a bracket is open, the loop stops and the reader reports the
    // error.
    for (; brackets.is_open() && !at_end(); ++current_) {
      // Inside quotes an empty line is a line break of the scalar, and a "#" is text.
      const char quote = brackets.open_quote();
      if (quote == '\0' && line().blank()) continue;
      const std::string_view text = quote == '\0' ? line().content : continued_quote_text(line(), quote);
      brackets.scan(text);
      // The line break is kept, so that a plain scalar spanning lines can be recognised and
      // folded.
      joined.append(1, '\n').append(text);
    }
    // Set only after the loop, because appending may move the string's buffer.
    node = joined;
  }
  return FlowReader(*this, node, first_line).read();
}

}  // namespace zop::yaml
