// JSON, YAML and BJData all open their containers with "[" and "{", so it is the byte after the brackets that tells
// them apart. Whatever is not recognisably text counts as BJData.
//
// An input that is still arriving is sniffed on the bytes that have come so far. Each question that the sniff asks of
// a byte that has not come yet marks the answer as provisional, since that byte might change it; an answer that never
// asked such a question is the one that the whole input would give.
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

/// The bytes that the sniff may look at, and whether it looked for one beyond them that might yet come.
class Prefix {
 public:
  /// `complete` when no bytes will follow `text`.
  Prefix(std::string_view text, bool complete) : text_(text), complete_(complete) {}

  /// Whether there is a byte at `offset`.
  bool has(size_t offset) {
    if (offset < text_.size()) return true;
    provisional_ |= !complete_;
    return false;
  }
  char operator[](size_t offset) const { return text_[offset]; }
  bool is_space(size_t offset) { return has(offset) && is_json_space(text_[offset]); }
  bool holds(size_t offset, std::string_view word) {
    for (size_t i = 0; i < word.size(); ++i) {
      if (!has(offset + i) || text_[offset + i] != word[i]) return false;
    }
    return true;
  }
  /// The first offset from `offset` on whose byte is not one of `bytes`, or the end.
  size_t skip(size_t offset, std::string_view bytes) {
    while (has(offset) && bytes.contains(text_[offset])) ++offset;
    return offset;
  }
  std::string_view text() const { return text_; }
  bool is_complete() const { return complete_; }
  bool is_provisional() const { return provisional_; }
  void taint(bool provisional) { provisional_ |= provisional; }

 private:
  std::string_view text_;
  bool complete_;
  bool provisional_ = false;
};

bool is_msgpack_lead(uint8_t byte) { return (byte >= 0x80 && byte <= 0xBF) || (byte >= 0xDC && byte <= 0xDF); }

bool ends_or_is_space(Prefix& text, size_t offset) { return !text.has(offset) || is_json_space(text[offset]); }

bool is_yaml_colon(Prefix& text, size_t offset) {
  return text.has(offset) && text[offset] == ':' && text.is_space(offset + 1);
}

bool starts_with_word(Prefix& text, size_t offset, std::string_view word) {
  const size_t end = offset + word.size();
  return text.holds(offset, word) && (ends_or_is_space(text, end) || std::string_view(",]}").contains(text[end]));
}

/// The byte at `offset` is there.
bool starts_json_scalar(Prefix& text, size_t offset) {
  return is_digit(text[offset]) || std::string_view("\"-fnt").contains(text[offset]) ||
         starts_with_word(text, offset, "NaN") || starts_with_word(text, offset, "Infinity");
}

bool starts_with_quoted_key(Prefix& text) {
  for (size_t i = 1; text.has(i) && text[i] != '\n'; i += text[i] == '\\' ? 2 : 1) {
    if (text[i] == '"') return is_yaml_colon(text, text.skip(i + 1, " \t"));
  }
  return false;
}

/// Whether JSON numbers or words lead up to a bracket or a quote, as in `1 {"a": 2}`, whose colon is not YAML's.
bool starts_json_sequence(Prefix& line) {
  constexpr std::string_view WORDS[] = {"true", "false", "null", "nan", "NaN", "Infinity", "-Infinity"};
  for (size_t start = 0;;) {
    size_t end = start;
    while (line.has(end) && !std::string_view(" \t{[\"").contains(line[end])) ++end;
    const std::string_view token = line.text().substr(start, end - start);
    if (!is_json_number(token) && std::ranges::count(WORDS, token) == 0) return false;
    start = line.skip(end, " \t");
    if (!line.has(start)) return false;
    if (std::string_view("{[\"").contains(line[start])) return true;
  }
}

bool starts_with_plain_key(Prefix& text) {
  const auto ends_line = [](uint8_t byte) { return byte < 0x20 && byte != '\t' && byte != '\r'; };
  const std::string_view bytes = text.text();
  size_t length = 0;
  while (length < MAX_LINE_LENGTH && length < bytes.size() && !ends_line(bytes[length])) ++length;
  // A line that the bytes so far cut short may go on, and what it goes on with may change the answer; but a line
  // that begins as a JSON sequence is no key, whatever follows.
  Prefix line(bytes.substr(0, length), text.is_complete() || length == MAX_LINE_LENGTH || length < bytes.size());
  const bool is_sequence = starts_json_sequence(line);
  if (is_sequence && !line.is_provisional()) return false;
  for (size_t i = 0; i < length; ++i) {
    if (is_yaml_colon(text, i)) {
      text.taint(line.is_provisional());
      return !is_sequence;
    }
  }
  text.taint(!line.is_complete());
  return false;
}

bool starts_block_yaml(Prefix& text) {
  if (text[0] == '"') return starts_with_quoted_key(text);
  return text.holds(0, "---") || text.holds(0, "%YAML") || text.holds(0, "%TAG") || text[0] == '#' ||
         (text[0] == '-' && ends_or_is_space(text, 1)) || starts_with_plain_key(text);
}

DataFormat sniff_container(Prefix& text) {
  for (size_t i = 0; i < MAX_BRACKETS; ++i) {
    if (ends_or_is_space(text, i + 1)) return DataFormat::Json;
    const char first = text[i + 1];
    if (text[i] == '{') {
      if (first == '"' || first == '}') return DataFormat::Json;
      return BJDATA_OBJECT_MARKERS.contains(first) ? DataFormat::Bjdata : DataFormat::Yaml;
    }
    if (first == ']' || starts_json_scalar(text, i + 1)) return DataFormat::Json;
    if (is_alpha(first) && !BJDATA_VALUE_MARKERS.contains(first)) return DataFormat::Yaml;
    if (first != '[' && first != '{') break;
  }
  return DataFormat::Bjdata;
}

/// `text` is not empty, and does not begin with whitespace.
DataFormat sniff_first_value(Prefix& text) {
  if (text[0] == '[' || text[0] == '{') return sniff_container(text);
  if (starts_block_yaml(text)) return DataFormat::Yaml;
  return starts_json_scalar(text, 0) ? DataFormat::Json : DataFormat::Bjdata;
}

struct Sniffed {
  DataFormat format;
  bool provisional;
};

Sniffed sniff(Bytes bytes, bool complete, TakenOff taken_off) {
  Prefix whole(as_text(bytes), complete);
  const bool may_hold_mark = taken_off == TakenOff::Nothing;
  const size_t mark_length = may_hold_mark && whole.holds(0, BYTE_ORDER_MARK) ? BYTE_ORDER_MARK.size() : 0;
  const bool has_mark = taken_off == TakenOff::MarkAndBlanks || mark_length > 0;
  const size_t start = whole.skip(mark_length, JSON_SPACE);
  if (!whole.has(start)) return {DataFormat::Json, whole.is_provisional()};
  if (!has_mark && is_msgpack_lead(bytes[start])) return {DataFormat::Msgpack, whole.is_provisional()};
  Prefix text(whole.text().substr(start), complete);
  DataFormat format = sniff_first_value(text);
  if (format == DataFormat::Bjdata && has_mark) format = DataFormat::Json;
  return {format, whole.is_provisional() || text.is_provisional()};
}

}  // namespace

DataFormat sniff_format(Bytes bytes, TakenOff taken_off) { return sniff(bytes, true, taken_off).format; }

std::optional<DataFormat> sniff_arriving_format(Bytes bytes, TakenOff taken_off) {
  const Sniffed sniffed = sniff(bytes, false, taken_off);
  if (sniffed.provisional) return std::nullopt;
  return sniffed.format;
}

}  // namespace zop
