/*
 * Turns a text into one Value per document, and holds the helpers for strings, lists, anchors and
 * keys. For each document, read_documents calls open_document, which sets `document_end_`, and
 * then read_root, which must use up the lines before it. Anchors last for one document, while
 * `limit_` and `builder_` serve the whole text. The parser keeps views of the text and a reference
 * to the options, so both must outlive it.
 */
#include "vemk/yaml/reader.h"

#include <fmt/core.h>

#include "platform/utf8.h"
#include "vemk/json/writer.h"
#include "vemk/yaml/parser.h"
#include "vemk/yaml/scalars.h"

namespace zop {
namespace yaml {
namespace {

constexpr std::string_view START_MARKER = "---";
constexpr std::string_view END_MARKER = "...";

}  // namespace

YamlParser::YamlParser(std::string_view text, const JsonReadOptions& options)
    : text_(text), options_(options), is_utf8_(is_valid_utf8(text)), lines_(split_lines(text)), limit_(text.size()) {}

std::unexpected<DataError> YamlParser::yaml_error(size_t line, std::string_view message) const {
  // Relies on `content` pointing into the text: the breaks before it give the line number, its
  // distance from the start the offset. A `line` past the last one stands for the end of the text.
  const std::string_view before(text_.begin(), line < lines_.size() ? lines_[line].content.begin() : text_.end());
  return malformed(fmt::format("yaml: line {}: {}", 1 + std::ranges::count(before, '\n'), message), before.size());
}

std::unexpected<DataError> YamlParser::complex_key_error(size_t line) const {
  return yaml_error(line, "complex keys (a mapping or a list as a key) are not read");
}

Result<std::vector<Value>> YamlParser::read_documents() {
  std::vector<Value> documents;
  skip_directives();
  while (current_ < lines_.size()) {
    const bool is_explicit = open_document();
    if (skip_blank_lines()) {
      documents.push_back(TRY(read_root()));
    } else if (is_explicit) {
      // A "---" with nothing behind it is a document of its own, a default Value; blank lines
      // without a marker give none.
      documents.emplace_back();
    }
    if (current_ < lines_.size() && line().is_marker(END_MARKER)) {
      ++current_;
      // Directives are skipped only here and at the start of the text, so a '%' line inside a
      // document is content.
      skip_directives();
    }
  }
  return documents;
}

void YamlParser::skip_directives() {
  while (current_ < lines_.size() && (line().blank() || line().content.starts_with('%'))) ++current_;
}

/// Finds the end of the document that starts on the current line; tells whether it has a start marker.
bool YamlParser::open_document() {
  const bool is_explicit = line().is_marker(START_MARKER);
  // What follows the marker is read as the document's first line, whose indent stays 0.
  if (is_explicit) line().content = skip_while(line().content.substr(START_MARKER.size()), is_blank);
  // Starts behind the document's own "---", but on the current line if there is none, since that
  // may be a "...". Markers are found before any node is read, so one ends the document even
  // within an open quote.
  for (document_end_ = current_ + is_explicit; document_end_ < lines_.size(); ++document_end_) {
    if (lines_[document_end_].is_marker(START_MARKER) || lines_[document_end_].is_marker(END_MARKER)) break;
  }
  return is_explicit;
}

Result<Value> YamlParser::read_root() {
  anchors_ = AnchorTable();
  Value root = TRY(parse_block(-1, 0));
  // Without anchors no alias can have repeated a value, so the check is not needed.
  if (!anchors_.empty()) TRY(limit_.check_document(root));
  if (skip_blank_lines()) return yaml_error(current_, "unexpected content (indentation?)");
  return root;
}

String YamlParser::make_string(std::string_view text) const {
  return is_utf8_ ? String(text) : String(utf8_lossy(text));
}

String YamlParser::make_key(std::string_view text) { return is_utf8_ ? builder_.key(text) : make_string(text); }

/// `text` is already folded. A float tag asks for the double nearest to an integer, however long.
Value YamlParser::plain_scalar(std::string_view text, const NodeProps& props) const {
  const bool is_float = props.tag == "!float";
  std::optional<Value> value =
      props.has_string_tag() ? std::nullopt : yaml_resolve_plain_scalar(text, is_float ? JsonReadOptions{} : options_);
  if (!value) return make_string(text);
  return is_float && value->is_number() ? Value::from_f64(value->to_double()) : *std::move(value);
}

Result<String> YamlParser::take_quoted(std::string_view& text, size_t line) const {
  const auto unquoted = yaml_parse_quoted(text);
  if (!unquoted) return yaml_error(line, unquoted.error());
  return make_string(*unquoted);
}

Result<Value> YamlParser::finish_list(size_t mark) {
  Array items = builder_.finish_array(mark);
  if (!options_.pack_arrays || items.empty()) return items;
  if (std::ranges::all_of(items, &Value::is_number)) {
    // All become doubles before packing, so [1, 2.5] has one number type; a single other item
    // leaves integers as they are.
    for (Value& number : items.mutable_items()) number = Value::from_f64(number.to_double());
  }
  return pack_array(std::move(items));
}

/// Gives `value` back, having registered it if it has an anchor.
Value YamlParser::anchored(const NodeProps& props, Value value) {
  // A name used again replaces the old value for later aliases; those already resolved keep
  // theirs.
  if (!props.anchor.empty()) anchors_.insert_or_assign(std::string(props.anchor), value);
  return value;
}

Result<Value> YamlParser::resolve_alias(std::string_view name, size_t line) const {
  const auto anchor = anchors_.find(name);
  if (anchor == anchors_.end()) return yaml_error(line, "an alias to an unknown anchor: *" + utf8_lossy(name));
  return anchor->second;
}

/// A string stands for itself, and any other node for its compact JSON text.
Result<String> YamlParser::key_text(const Value& key, size_t line) {
  // Asked before the JSON text is written; the real length is charged afterwards.
  if (!limit_.key_may_fit(key)) return complex_key_error(line);
  String text = key.is_string() ? key.string() : String(TRY(json_to_string(key, {.nonfinite = NonFinite::Words})));
  if (!limit_.charge_key(text.size())) return complex_key_error(line);
  return text;
}

}  // namespace yaml

Result<std::vector<Value>> yaml_read_documents(std::string_view text, const JsonReadOptions& options) {
  return yaml::YamlParser(text, options).read_documents();
}

Result<Value> yaml_read_all(std::string_view text, const JsonReadOptions& options) {
  std::vector<Value> documents = TRY(yaml_read_documents(text, options));
  // Only several documents become a list; a single one is given as it is.
  if (documents.size() > 1) return array_from_vec(std::move(documents));
  return documents.empty() ? Value() : std::move(documents.front());
}

}  // namespace zop
