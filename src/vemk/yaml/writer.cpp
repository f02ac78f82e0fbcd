/*
 * Writes a value by walking down it and appending to one buffer. At each value `is_inline` chooses
 * between `write_inline`, which stays on the current line, and `write_block`, which spreads a
 * container over several. Numbers and numeric arrays are first turned into JSON text, which is
 * then taken apart from the front and rewritten with YAML's spacing and words. The buffer is also
 * the writer's memory of its position: strings look at its last byte to learn whether they start a
 * line.
 */
#include "vemk/yaml/writer.h"

#include <algorithm>

#include "platform/ascii.h"
#include "platform/decimal.h"
#include "platform/stack.h"
#include "platform/utf8.h"
#include "vemk/json/writer.h"
#include "vemk/value/ndarray.h"
#include "vemk/yaml/lines.h"
#include "vemk/yaml/quoting.h"

namespace zop {
namespace {

/// The width of "- ".
constexpr size_t DASH_WIDTH = 2;

bool needs_no_line_of_its_own(const Value& item) {
  return item.is_null() || item.is_bool() || item.is_number() || item.is_bignum();
}

// What this refuses is what `write_block` can rely on: objects and lists with items, and arrays of
// two or more dimensions with data. An empty list passes `all_of` and so stays inline as [].
bool is_inline(const Value& value) {
  switch (value.kind()) {
    case ValueKind::Array: return std::ranges::all_of(value.array(), needs_no_line_of_its_own);
    case ValueKind::Object: return value.object().empty();
    case ValueKind::NdArray: return value.ndarray().dims.size() < 2 || value.ndarray().bytes().empty();
    default: return true;
  }
}

/// The length of the number that starts `json`, or of the sign before Infinity.
size_t number_length(std::string_view json) { return std::min(json.find_first_not_of("0123456789+-.eE"), json.size()); }

/// Each block is written from the column of its first line, which the caller has reached.
class YamlWriter {
 public:
  // With a width of 0 the keys of a nested mapping would stand in the column of its parent and
  // read as its siblings.
  explicit YamlWriter(const YamlWriteOptions& options)
      : indent_width_(static_cast<size_t>(std::max(options.indent, 1))) {
    json_.precision = options.precision;
    json_.decimal_point = options.decimal_point;
    // `write_flow_text` looks for the words NaN and Infinity to turn them into YAML's.
    json_.nonfinite = NonFinite::Words;
  }

  Result<ByteBuffer> write_document(const Value& value) && {
    TRY(is_inline(value) ? write_inline(value) : write_block(value, 0));
    out_.push_back('\n');
    return std::move(out_);
  }

 private:
  void start_line(size_t indent) {
    out_.push_back('\n');
    out_.append(indent, ' ');
  }

  Result<void> write_block(const Value& value, size_t indent) {
    // The recursion goes as deep as the value nests, so each level of blocks passes through
    // `with_stack`.
    return with_stack([&] {
      if (value.is_object()) return write_mapping(value.object(), indent);
      return value.is_array() ? write_list(value.array(), indent) : write_ndarray(value, indent);
    });
  }

  Result<void> write_mapping(const ObjectMap& entries, size_t indent) {
    for (const Entry& entry : entries) {
      // The first entry continues the line the caller has begun, perhaps behind a dash; comparing
      // addresses finds it without a counter.
      if (&entry != entries.begin()) start_line(indent);
      write_string(entry.key);
      if (is_inline(entry.value)) {
        out_.append(": ");
        TRY(write_inline(entry.value));
      } else {
        out_.push_back(':');
        start_line(indent + indent_width_);
        TRY(write_block(entry.value, indent + indent_width_));
      }
    }
    return {};
  }

  Result<void> write_list(const Array& items, size_t indent) {
    for (const Value& item : items) {
      if (&item != items.begin()) start_line(indent);
      out_.append("- ");
      // A block behind a dash starts on the same line, two columns further in, whatever the indent
      // width is. Lists in lists thus begin with "- - ".
      TRY(is_inline(item) ? write_inline(item) : write_block(item, indent + DASH_WIDTH));
    }
    return {};
  }

  Result<void> write_ndarray(const Value& array, size_t indent) {
    const std::string text = TRY(json_to_string(array, json_));
    // A view into `text`, which must outlive the calls that consume it.
    std::string_view json = text;
    write_axes(json, array.ndarray().dims.size(), indent);
    return {};
  }

  /// Takes `rank` levels of nested arrays off the front of `json`.
  void write_axes(std::string_view& json, size_t rank, size_t indent) {
    if (rank == 1) return write_flow_text(json);
    // For [[1,2],[3,4]] the first round drops the outer bracket and writes "- [1, 2]", leaving
    // ",[3,4]]". The second drops the comma and writes "- [3, 4]", leaving the "]" that ends the
    // loop. Each axis must have an item, which `is_inline` ensures by keeping empty arrays away.
    for (bool first = true; json.front() != ']'; first = false) {
      if (!first) start_line(indent);
      out_.append("- ");
      json.remove_prefix(1);  // the opening bracket, or a comma
      with_stack([&] { write_axes(json, rank - 1, indent + DASH_WIDTH); });
    }
    json.remove_prefix(1);
  }

  /// Takes a scalar or a flat array off the front of `json`, and writes it with YAML's spacing and words.
  void write_flow_text(std::string_view& json) {
    // Stops behind the first closing bracket, so the rest of a nested array is left to
    // `write_axes`; a scalar runs to the end of the text. A bracket inside a string does not
    // count, as strings are taken whole.
    for (char c = '\0'; c != ']' && !json.empty();) {
      c = json.front();
      if (c == 'N' || c == 'I') {
        out_.append(c == 'N' ? ".nan" : ".inf");
        json.remove_prefix(std::string_view(c == 'N' ? "NaN" : "Infinity").size());
        continue;
      }
      // For -Infinity this takes the sign alone, and the next round adds the word, which makes
      // "-.inf".
      if (c == '-' || is_digit(c)) {
        const size_t length = number_length(json);
        write_number(json.substr(0, length));
        json.remove_prefix(length);
        continue;
      }
      if (c == '"') {
        const size_t length = yaml::find_closing_quote(json, 1, '"') + 1;
        yaml::yaml_requote_json(out_, json.substr(0, length));
        json.remove_prefix(length);
        continue;
      }
      // Brackets and the letters of words such as true and null are copied one at a time.
      out_.append(c == ',' ? ", " : json.substr(0, 1));
      json.remove_prefix(1);
    }
  }

  /// Writes a JSON number so that YAML 1.1 readers take it for the same number. Their floats need a point before
  /// the exponent, so 1e-07 becomes 1.0e-07.
  void write_number(std::string_view number) {
    if (number == "-0") return out_.append("-0.0");  // a bare -0 reads back as the integer 0
    const size_t exponent = std::min(number.find_first_of("eE"), number.size());
    const std::string_view mantissa = number.substr(0, exponent);
    out_.append(mantissa);
    if (exponent < number.size() && !mantissa.contains('.')) out_.append(".0");
    out_.append(number.substr(exponent));
  }

  Result<void> write_inline(const Value& value) {
    if (value.is_string()) {
      write_string(value.text());
    } else if (value.is_bignum() && !is_json_number(value.text())) {
      yaml::yaml_quote(out_, utf8_lossy(value.text()));
    } else if (value.is_array()) {
      return write_inline_list(value.array());
    } else if (value.is_ndarray()) {
      return write_inline_ndarray(value);
    } else {
      return write_as_json(value);
    }
    return {};
  }

  // Lists get here only if `is_inline` accepted them, so their items are scalars and the recursion
  // ends one level down.
  Result<void> write_inline_list(const Array& items) {
    out_.push_back('[');
    for (const Value& item : items) {
      if (&item != items.begin()) out_.append(", ");
      TRY(write_inline(item));
    }
    out_.push_back(']');
    return {};
  }

  Result<void> write_inline_ndarray(const Value& value) {
    const NdArray& array = value.ndarray();
    // A flat array of characters is text. The test comes before the one for empty data, so that an
    // empty text is written as a string and not as [].
    if (array.dims.size() == 1 && array.element_type == ElementType::Char) {
      write_string(as_text(array.bytes()));
      return {};
    }
    return array.bytes().empty() ? write_inline_list({}) : write_as_json(value);
  }

  Result<void> write_as_json(const Value& value) {
    const std::string text = TRY(json_to_string(value, json_));
    std::string_view json = text;
    write_flow_text(json);
    return {};
  }

  void write_string(std::string_view text) {
    // The second call gets the repaired text, so it does not come back here.
    if (!is_valid_utf8(text)) return write_string(utf8_lossy(text));
    // Only column 0 counts as a line start: behind indentation the last byte is a space.
    const bool at_line_start = out_.empty() || out_.text().back() == '\n';
    if (yaml::yaml_plain_safe(text) && !(at_line_start && yaml::is_special_at_line_start(text))) {
      out_.append(text);
    } else {
      yaml::yaml_quote(out_, text);
    }
  }

  size_t indent_width_;
  JsonWriteOptions json_;
  ByteBuffer out_;
};

}  // namespace

Result<ByteBuffer> yaml_write(const Value& value, const YamlWriteOptions& options) {
  return YamlWriter(options).write_document(value);
}

}  // namespace zop
