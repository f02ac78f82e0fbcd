/*
 * Parses block-style YAML by recursive descent over indentation. `parse_block` looks at the first
 * line of a node and hands it to the sequence, mapping or single-node parser, and each of these
 * comes back to it for nested nodes. All of them share the cursor `current_` and rewrite lines in
 * place, cutting off what has been read so that the remainder parses like a line of its own.
 * Finished items and entries collect in `builder_`, and `build_mapping` then settles merges and
 * repeated keys.
 */
#include "platform/stack.h"
#include "vemk/yaml/parser.h"

namespace zop::yaml {
namespace {

bool is_complex_key(std::string_view text) { return starts_with_indicator(text, "?"); }

// The content must begin with a one-character indicator, which the callers have checked.
std::string_view behind_indicator(const YamlLine& line) { return skip_while(line.content.substr(1), is_blank); }

bool has_repeated_keys(const ObjectMap& map) {
  for (size_t i = 1; i < map.size(); ++i) {
    // A lookup finds the first entry with a key, so a different position means a repeat: in a, b,
    // a the entry at 2 is found at 0.
    if (object_find(map, map[i].key) != i) return true;
  }
  return false;
}

}  // namespace

Result<Value> YamlParser::parse_block(int64_t parent, size_t depth) {
  if (depth > options_.max_depth) return yaml_error(current_, "nested too deeply");
  // A next line that is not deeper than `parent` belongs to an outer node, so this node is empty
  // and the line stays unread.
  if (!skip_blank_lines() || line().indent <= parent) return Value();
  YamlLine& first = line();
  if (first.is_sequence_entry()) return parse_block_sequence(first.indent, depth);

  std::string_view node = first.content;
  const NodeProps props = yaml_parse_properties(node);
  // Properties alone on their line apply to the node below, which is still measured against the
  // same `parent`. With a string tag and no node below, the result is an empty string instead of
  // null.
  if (node.empty()) {
    ++current_;
    Value value = TRY(parse_nested_block(parent, depth));
    return anchored(props, value.is_null() && props.has_string_tag() ? String() : std::move(value));
  }
  // Properties before a first key belong to that key, not to the mapping.
  if (is_complex_key(first.content) || yaml_find_mapping_colon(first.content)) {
    // `first.content` still holds the properties here, as only the local `node` was advanced. For
    // "&a key: 1" it is `parse_key` that reads "&a".
    return parse_block_mapping(first.indent, depth);
  }
  if (is_complex_key(node)) return parse_node(parent, {}, depth);
  first.content = node;
  return parse_node(parent, props, depth);
}

/// A node one level below `depth`.
Result<Value> YamlParser::parse_nested_block(int64_t parent, size_t depth) {
  // Raising the depth here is what makes the limit check in `parse_block` stop runaway nesting.
  return with_stack([&] { return parse_block(parent, depth + 1); });
}

/// The node behind a "-", "?" or ":". One that starts on the same line counts as indented to its column.
Result<Value> YamlParser::parse_behind_indicator(int64_t indent, size_t depth) {
  if (const std::string_view node = behind_indicator(line()); node.empty()) {
    ++current_;
  } else {
    // For "- - a" at column 0 the line becomes "- a" with indent 2, so a following "- b" at column
    // 2 continues the inner list.
    line().content = node;
    line().indent = line().column();
  }
  return parse_nested_block(indent, depth);
}

Result<Value> YamlParser::parse_block_sequence(int64_t indent, size_t depth) {
  // Nested lists go through the same `builder_`; the mark tells where the items of this one begin.
  const size_t mark = builder_.array_mark();
  while (skip_blank_lines() && line().indent >= indent) {
    if (line().indent > indent) return yaml_error(current_, "unexpected indentation in a list");
    // A list may stand at the column of its key, so a line at this indent without "-" is the next
    // key and is left to the caller.
    if (!line().is_sequence_entry()) break;
    builder_.push_item(TRY(parse_behind_indicator(indent, depth)));
  }
  return finish_list(mark);
}

Result<Value> YamlParser::parse_block_mapping(int64_t indent, size_t depth) {
  const size_t mark = builder_.object_mark();
  std::vector<Value> merge_sources;
  while (skip_blank_lines() && line().indent >= indent) {
    if (line().indent > indent) return yaml_error(current_, "unexpected indentation in a mapping");
    if (line().is_sequence_entry()) break;
    auto [key, value] =
        TRY(is_complex_key(line().content) ? parse_complex_entry(indent, depth) : parse_entry(indent, depth));
    if (key.is_merge()) {
      // Merge values are set aside because explicit keys take precedence wherever "<<" stands in
      // the mapping.
      merge_sources.push_back(std::move(value));
    } else {
      builder_.push_entry(std::move(key.text), std::move(value));
    }
  }
  return build_mapping(builder_.finish_object(mark), merge_sources);
}

Result<std::pair<YamlParser::Key, Value>> YamlParser::parse_entry(int64_t indent, size_t depth) {
  const std::string_view content = line().content;
  const std::optional<size_t> colon = yaml_find_mapping_colon(content);
  if (!colon) return yaml_error(current_, "a mapping entry without \"key: \"");
  Key key = TRY(parse_key(without_trailing(content.substr(0, *colon), is_blank)));

  std::string_view node = skip_while(content.substr(*colon + 1), is_blank);
  const NodeProps props = yaml_parse_properties(node);
  // For "a: &x 1" the line is cut to "1" before `parse_node` reads it, and the anchor is passed on
  // as `props`. If nothing is left, the line is not cut and `parse_value_below` steps past it.
  if (!node.empty()) line().content = node;
  Value value =
      node.empty() ? anchored(props, TRY(parse_value_below(indent, depth))) : TRY(parse_node(indent, props, depth));
  return std::pair(std::move(key), std::move(value));
}

/// A "? key" line, and the ": value" line that may follow it.
Result<std::pair<YamlParser::Key, Value>> YamlParser::parse_complex_entry(int64_t indent, size_t depth) {
  const Value key_node = TRY(parse_behind_indicator(indent, depth));
  // The quoted flag describes the node parsed last, so it has to be read before the value is
  // parsed.
  Key key{TRY(key_from_value(key_node, previous_line())), last_node_was_quoted_};
  Value value;
  if (skip_blank_lines() && line().indent == indent && starts_with_indicator(line().content, ":")) {
    // A bare ":" goes to `parse_value_below`, which also accepts a list at the same column;
    // `parse_behind_indicator` would want it deeper. Without a ":" line the value stays null.
    value = TRY(behind_indicator(line()).empty() ? parse_value_below(indent, depth)
                                                 : parse_behind_indicator(indent, depth));
  }
  return std::pair(std::move(key), std::move(value));
}

/// The value of an entry whose line ends before it. A sequence may stand at the same column as its key.
Result<Value> YamlParser::parse_value_below(int64_t indent, size_t depth) {
  const auto is_level_sequence = [&](size_t index) {
    return index < document_end_ && lines_[index].indent == indent && lines_[index].is_sequence_entry();
  };
  ++current_;
  NodeProps props;
  if (skip_blank_lines() && line().indent > indent) {
    std::string_view node = line().content;
    props = yaml_parse_properties(node);
    // Handles a deeper line that holds only properties, followed by a list at the key's own
    // column: the cursor jumps to the list and `props` is kept for it. In other cases the cursor
    // stays, and `parse_block` reads the properties again itself.
    if (const size_t next = node.empty() ? next_content_line(current_ + 1) : current_; is_level_sequence(next)) {
      current_ = next;
    }
  }
  // A list at the key's column needs the direct call below, since `parse_block` would take its
  // indent as the end of the node and return null.
  if (!is_level_sequence(current_)) return parse_nested_block(indent, depth);
  return anchored(props, TRY(parse_block_sequence(indent, depth + 1)));
}

/// Properties with nothing behind them are themselves the key.
Result<YamlParser::Key> YamlParser::parse_key(std::string_view text) {
  std::vector<NodeProps> all_props;
  PropertyReader reader;
  while (starts_with_property(text)) {
    std::string_view rest = text;
    const NodeProps props = reader.take_pair(rest);
    // `text` is left as it was, so a lone "&a" becomes the key text "&a", while "&a key" names the
    // key "key".
    if (rest.empty()) break;
    all_props.push_back(props);
    text = rest;
  }
  Key key = TRY(parse_bare_key(text));
  // Called only to register the anchors, which must wait until the key text is known.
  for (const NodeProps& props : all_props) anchored(props, key.text);
  return key;
}

Result<YamlParser::Key> YamlParser::parse_bare_key(std::string_view text) {
  if (text.starts_with('*')) return Key{TRY(key_from_value(TRY(resolve_alias(text.substr(1), current_)), current_))};
  if (!text.empty() && is_quote(text.front())) return Key{.text = TRY(take_quoted(text, current_)), .quoted = true};
  return Key{make_key(text)};
}

Result<String> YamlParser::key_from_value(const Value& key, size_t line) {
  // Keys of block mappings may not be collections. The flow reader calls `key_text` directly and
  // does not pass this check.
  if (key.is_array() || key.is_object() || key.is_ndarray()) return complex_key_error(line);
  return key_text(key, line);
}

/// Merged keys come first. Of an explicit key that is repeated, the first place and the last value count.
Result<Value> YamlParser::build_mapping(ObjectMap entries, std::span<const Value> merge_sources) {
  // Without merges or repeats the entries are returned as they are. Otherwise b: 1, a: 2, b: 3
  // becomes b: 3, a: 2, because `object_insert` replaces a value in place.
  if (merge_sources.empty() && !has_repeated_keys(entries)) return entries;
  ObjectMap merged;
  for (const Value& source : merge_sources) {
    for (const Value& item : source.is_array() ? std::span<const Value>(source.array()) : std::span(&source, 1)) {
      TRY(merge_into(merged, item));
    }
  }
  for (const Entry& entry : entries) object_insert(merged, entry.key, entry.value);
  return merged;
}

Result<void> YamlParser::merge_into(ObjectMap& merged, const Value& source) {
  if (!source.is_object()) return yaml_error(previous_line(), "\"<<\" merges a mapping (or a list of them)");
  // Charged before anything is copied. An empty mapping costs one, so a long list of empty ones
  // still uses up the limit.
  TRY(limit_.charge_merge(std::max<size_t>(source.object().size(), 1)));
  for (const Entry& entry : source.object()) {
    // Keys already present win, so of several sources the earlier one counts.
    if (!merged.get(entry.key)) object_push_entry(merged, entry.key, entry.value);
  }
  return {};
}

}  // namespace zop::yaml
