// The state of one reading of a YAML text. reader.cpp has documents and what all styles share, blocks.cpp the
// structure that indentation gives, nodes.cpp what stands at a place in that structure, and flow.cpp the bracketed
// collections.
//
// A routine that reads a node starts at the content of the current line and leaves the first line that it did not use
// as the current one. Its `parent` is the indentation of the collection around the node, -1 for a root.
#pragma once

#include "platform/hash.h"
#include "vemk/value/tree_builder.h"
#include "vemk/yaml/expansion.h"
#include "vemk/yaml/lines.h"
#include "vemk/yaml/reader.h"

namespace zop::yaml {

class YamlParser {
 public:
  YamlParser(std::string_view text, const JsonReadOptions& options);

  Result<std::vector<Value>> read_documents();

 private:
  class FlowReader;
  using AnchorTable = HashMap<std::string, Value>;

  struct Key {
    String text;
    bool quoted = false;

    bool is_merge() const { return !quoted && text == "<<"; }
  };

  bool at_end() const { return current_ >= document_end_; }
  YamlLine& line() { return lines_[current_]; }
  size_t previous_line() const { return current_ > 0 ? current_ - 1 : 0; }
  size_t next_content_line(size_t from) const {
    while (from < document_end_ && lines_[from].blank()) ++from;
    return from;
  }
  /// Tells whether the document goes on.
  bool skip_blank_lines() {
    current_ = next_content_line(current_);
    return !at_end();
  }
  [[gnu::cold]] std::unexpected<DataError> yaml_error(size_t line, std::string_view message) const;
  std::unexpected<DataError> complex_key_error(size_t line) const;

  void skip_directives();
  bool open_document();
  Result<Value> read_root();

  String make_string(std::string_view text) const;
  String make_key(std::string_view text);
  Value plain_scalar(std::string_view text, const NodeProps& props) const;
  Result<String> take_quoted(std::string_view& text, size_t line) const;
  Result<Value> finish_list(size_t mark);
  Value anchored(const NodeProps& props, Value value);
  Result<Value> resolve_alias(std::string_view name, size_t line) const;
  Result<String> key_text(const Value& key, size_t line);

  Result<Value> parse_block(int64_t parent, size_t depth);
  Result<Value> parse_nested_block(int64_t parent, size_t depth);
  Result<Value> parse_behind_indicator(int64_t indent, size_t depth);
  Result<Value> parse_block_sequence(int64_t indent, size_t depth);
  Result<Value> parse_block_mapping(int64_t indent, size_t depth);
  Result<std::pair<Key, Value>> parse_entry(int64_t indent, size_t depth);
  Result<std::pair<Key, Value>> parse_complex_entry(int64_t indent, size_t depth);
  Result<Value> parse_value_below(int64_t indent, size_t depth);
  Result<Key> parse_key(std::string_view text);
  Result<Key> parse_bare_key(std::string_view text);
  Result<String> key_from_value(const Value& key, size_t line);
  Result<Value> build_mapping(ObjectMap entries, std::span<const Value> merge_sources);
  Result<void> merge_into(ObjectMap& merged, const Value& source);

  Result<Value> parse_node(int64_t parent, NodeProps props, size_t depth);
  Result<Value> parse_bare_node(std::string_view node, int64_t parent, const NodeProps& props);
  Result<Value> parse_block_scalar(std::string_view header, int64_t parent);
  std::vector<std::string_view> take_block_scalar_lines(int64_t parent, std::optional<int64_t> indentation);
  Result<Value> parse_quoted_node(std::string_view node);
  Value parse_plain_node(std::string_view node, int64_t parent, const NodeProps& props);

  Result<Value> parse_flow_node(std::string_view node);

  std::string_view text_;
  const JsonReadOptions& options_;
  bool is_utf8_;
  std::vector<YamlLine> lines_;
  size_t current_ = 0;
  size_t document_end_ = 0;
  bool last_node_was_quoted_ = false;
  AnchorTable anchors_;  ///< of the current document
  ExpansionLimit limit_;
  TreeBuilder builder_;
};

}  // namespace zop::yaml
