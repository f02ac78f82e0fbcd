// What each input of the reader corpus must give, found without the reader: all of its bytes at once, through the
// format's own reader of whole buffers, and lines and events counted here.
#pragma once

#include <algorithm>
#include <string>
#include <vector>

#include "support/reader_corpus.h"
#include "vemk/mmap/table.h"
#include "zop-core/val/items.h"
#include "zop-core/val/scalar.h"

namespace zop {
namespace reader_answers_detail {

/// The format in which the whole-buffer reader takes `input`: its extension's, or what its first bytes say.
inline DataFormat format_of(const ReaderCase& input) {
  const DataFormat named = format_from_extension(input.name);
  return named != DataFormat::Auto ? named : sniff_format(input.bytes.bytes());
}

/// The whole text, with several values in a row as an array of them.
inline Result<Value> read_at_once(DataFormat format, Bytes bytes, bool is_document) {
  // A document behind a table, and YAML, are read as documents are; values one after the other as a filter's inputs.
  const JsonReadOptions json = is_document ? DOCUMENT_JSON : FAITHFUL_JSON;
  switch (format) {
    case DataFormat::Json: return json_read_all(bytes, json);
    case DataFormat::Yaml: return yaml_read_all(as_text(bytes), json);
    case DataFormat::Msgpack: return msgpack_read_all(bytes);
    case DataFormat::Ubjson: return bjdata_read_all(bytes, {.ubjson = true});
    default: return bjdata_read_all(bytes);
  }
}

/// The `count` values of `bytes`, their annotated arrays decoded, or the message of the first that cannot be read.
inline Fallible<std::vector<Value>> values_at_once(const ReaderCase& input, Bytes bytes, size_t count) {
  const DataFormat format = format_of(input);
  const bool is_document = format == DataFormat::Yaml ||
                           (can_have_mmap_table(format) && starts_with_mmap_table(bytes, mmap_encoding(format)));
  Result<Value> all = read_at_once(format, bytes, is_document);
  if (!all) return std::unexpected(all.error().text());
  std::vector<Value> values;
  if (is_document && format != DataFormat::Yaml) {
    // The table, then the document that it describes.
    if (!all->is_array() || all->array().size() != 2) return std::unexpected("the table has no document after it");
    values.push_back(all->array()[1]);
  } else if (count == 1) {
    values.push_back(*std::move(all));
  } else if (count > 1) {
    if (!all->is_array() || all->array().size() != count) {
      return std::unexpected(fmt::format("the corpus counts {} values where the reader finds others", count));
    }
    values.assign(all->array().begin(), all->array().end());
  }
  for (Value& value : values) {
    Result<Value> decoded = jdata_decode_tree(value);
    if (!decoded) return std::unexpected(decoded.error().text());
    value = *std::move(decoded);
  }
  return values;
}

/// The events of `value` at `path`: a leaf and its path, and the path of the last child as each container closes.
inline void add_events(const Value& value, std::vector<Value>& path, std::vector<std::string>& events) {
  const size_t children = is_list(value) ? list_length(value) : value.is_object() ? value.object().size() : 0;
  if (children == 0) {
    events.push_back(rendered(Array{Array::copy_of(path), value}));
    return;
  }
  for (size_t i = 0; i < children; ++i) {
    Value parent = value;
    path.push_back(value.is_object() ? Value(value.object()[i].key) : count_value(i));
    add_events(take_child_value(parent, i), path, events);
    if (i + 1 < children) path.pop_back();
  }
  events.push_back(rendered(Array{Array::copy_of(path)}));
  path.pop_back();
}

/// The number of the line that `end` lies on, counting it only once its line feed is there.
inline uint64_t line_at(std::string_view text, size_t end) {
  const auto before = static_cast<uint64_t>(std::count(text.begin(), text.begin() + static_cast<ptrdiff_t>(end), '\n'));
  return before + (text.find('\n', end) != std::string_view::npos);
}

}  // namespace reader_answers_detail

/// What `input` must give along `road`, and, where the corpus tells them, the line numbers after each value.
inline Answer expected_answer(const ReaderCase& input, Road road) {
  using namespace reader_answers_detail;
  Answer answer;
  const Bytes bytes = input.bytes.bytes();
  const std::string_view text = input.bytes.text();
  if (road == Road::Lines || road == Road::Text || road == Road::RawFile) {
    if (road != Road::Lines) {
      answer.values.push_back(rendered(string_from_str(text)));
      return answer;
    }
    for (size_t begin = 0; begin < text.size();) {
      const size_t end = std::min(text.find('\n', begin), text.size());
      answer.values.push_back(rendered(string_from_str(text.substr(begin, end - begin))));
      answer.lines.push_back(answer.lines.size() + (end < text.size()));
      begin = end + 1;
    }
    return answer;
  }
  std::vector<Value> values;
  if (!input.refusal.empty()) {
    answer.error = input.refusal;
  } else {
    const size_t count = input.ready.empty() ? 1 : input.ready.size();
    Fallible<std::vector<Value>> read =
        values_at_once(input, bytes.first(input.bad_from.value_or(bytes.size())), count);
    if (read) values = *std::move(read);
    if (!read) {
      answer.error = read.error();
    } else if (input.bad_from) {
      // The position in the message counts from the start of the input in text, and in a binary format from the end
      // of the value before, no-ops and all.
      const bool is_text = !is_binary_format(format_of(input));
      const Fallible<std::vector<Value>> whole =
          values_at_once(input, is_text ? bytes : bytes.subspan(*input.bad_from), is_text ? count + 1 : 1);
      answer.error = whole ? "the corpus expects an error that the reader does not find" : whole.error();
    }
  }
  // A file of data that cannot be read is named in the message.
  if (!answer.error.empty() && road == Road::SlurpFile) answer.error = input.name + ": " + answer.error;
  if (road == Road::Slurp || road == Road::SlurpFile) {
    if (answer.error.empty()) answer.values.push_back(rendered(array_from_vec(values)));
    return answer;
  }
  for (size_t i = 0; i < values.size(); ++i) {
    if (road == Road::Stream) {
      std::vector<Value> path;
      add_events(values[i], path, answer.values);
      continue;
    }
    if (road == Road::Lazy) {
      const Value* member = values[i].is_object() ? values[i].object().get("b") : nullptr;
      answer.values.push_back(rendered(member ? Value(ObjectMap{{"b", *member}}) : values[i]));
      continue;
    }
    answer.values.push_back(rendered(values[i]));
    if (!input.ends.empty()) answer.lines.push_back(line_at(text, input.ends[i]));
  }
  return answer;
}

}  // namespace zop
