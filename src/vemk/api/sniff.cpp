// JSON, YAML and BJData all open their containers with "[" and "{", so it is the byte after the brackets that tells
// them apart. Whatever is not recognisably text counts as BJData.
#include <algorithm>

#include "platform/ascii.h"
#include "platform/decimal.h"
#include "platform/utf8.h"
#include "vemk/api/format.h"

namespace zop {
namespace {

constexpr size_t MAX_LINE_LENGTH = 4096;
constexpr size_t MAX_BRACKETS = 65;
constexpr std::string_view BJDATA_VALUE_MARKERS = "ZNTFiUIulmLMhdDCSHBE";
constexpr std::string_view BJDATA_OBJECT_MARKERS = "#$ILMNUilmu";

bool is_msgpack_lead(uint8_t byte) { return (byte >= 0x80 && byte <= 0xBF) || (byte >= 0xDC && byte <= 0xDF); }

bool ends_or_is_space(std::string_view text, size_t offset) {
  return offset >= text.size() || is_json_space(text[offset]);
}

bool is_yaml_colon(std::string_view text, size_t offset) {
  return offset < text.size() && text[offset] == ':' && offset + 1 < text.size() && is_json_space(text[offset + 1]);
}

bool starts_with_word(std::string_view text, std::string_view word) {
  return text.starts_with(word) &&
         (ends_or_is_space(text, word.size()) || std::string_view(",]}").contains(text[word.size()]));
}

bool starts_json_scalar(std::string_view text) {
  return is_digit(text.front()) || std::string_view("\"-fnt").contains(text.front()) || starts_with_word(text, "NaN") ||
         starts_with_word(text, "Infinity");
}

bool starts_with_quoted_key(std::string_view text) {
  for (size_t i = 1; i < text.size() && text[i] != '\n'; i += text[i] == '\\' ? 2 : 1) {
    if (text[i] == '"') return is_yaml_colon(text, text.find_first_not_of(" \t", i + 1));
  }
  return false;
}

/// Whether JSON numbers or words lead up to a bracket or a quote, as in `1 {"a": 2}`, whose colon is not YAML's.
bool starts_json_sequence(std::string_view line) {
  constexpr std::string_view WORDS[] = {"true", "false", "null", "nan", "NaN", "Infinity", "-Infinity"};
  while (true) {
    const std::string_view token = line.substr(0, line.find_first_of(" \t{[\""));
    if (!is_json_number(token) && std::ranges::count(WORDS, token) == 0) return false;
    const size_t next = line.find_first_not_of(" \t", token.size());
    if (next == std::string_view::npos) return false;
    line.remove_prefix(next);
    if (std::string_view("{[\"").contains(line.front())) return true;
  }
}

bool starts_with_plain_key(std::string_view text) {
  const std::string_view window = text.substr(0, MAX_LINE_LENGTH);
  const auto ends_line = [](uint8_t byte) { return byte < 0x20 && byte != '\t' && byte != '\r'; };
  const std::string_view line(window.begin(), std::ranges::find_if(window, ends_line));
  for (size_t i = 0; i < line.size(); ++i) {
    if (is_yaml_colon(text, i)) return !starts_json_sequence(line);
  }
  return false;
}

bool starts_block_yaml(std::string_view text) {
  if (text.starts_with('"')) return starts_with_quoted_key(text);
  return text.starts_with("---") || text.starts_with("%YAML") || text.starts_with("%TAG") || text.starts_with('#') ||
         (text.starts_with('-') && ends_or_is_space(text, 1)) || starts_with_plain_key(text);
}

DataFormat sniff_container(std::string_view text) {
  for (size_t i = 0; i < MAX_BRACKETS; ++i) {
    if (ends_or_is_space(text, i + 1)) return DataFormat::Json;
    const char first = text[i + 1];
    if (text[i] == '{') {
      if (first == '"' || first == '}') return DataFormat::Json;
      return BJDATA_OBJECT_MARKERS.contains(first) ? DataFormat::Bjdata : DataFormat::Yaml;
    }
    if (first == ']' || starts_json_scalar(text.substr(i + 1))) return DataFormat::Json;
    if (is_alpha(first) && !BJDATA_VALUE_MARKERS.contains(first)) return DataFormat::Yaml;
    if (first != '[' && first != '{') break;
  }
  return DataFormat::Bjdata;
}

/// `text` is not empty, and does not begin with whitespace.
DataFormat sniff_first_value(std::string_view text) {
  if (text.starts_with('[') || text.starts_with('{')) return sniff_container(text);
  if (starts_block_yaml(text)) return DataFormat::Yaml;
  return starts_json_scalar(text) ? DataFormat::Json : DataFormat::Bjdata;
}

}  // namespace

DataFormat sniff_format(Bytes bytes) {
  const std::string_view text = as_text(bytes);
  const size_t mark_length = byte_order_mark_length(text);
  const size_t start = text.find_first_not_of(JSON_SPACE, mark_length);
  if (start == std::string_view::npos) return DataFormat::Json;
  if (mark_length == 0 && is_msgpack_lead(bytes[start])) return DataFormat::Msgpack;
  const DataFormat format = sniff_first_value(text.substr(start));
  return format == DataFormat::Bjdata && mark_length > 0 ? DataFormat::Json : format;
}

}  // namespace zop
