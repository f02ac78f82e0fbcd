/*
 * Reads a table in one forward pass over its bytes, for both encodings. Nearly every token is
 * reached through `peek`, which first moves past padding; the string and number readers then work
 * on the cursor itself, where padding no longer counts. A mismatch passes up as an empty result or
 * false and the half-filled table is discarded. The cursor is not moved back, so `position` marks
 * the end of a table only after a full read has succeeded.
 */
#include "vemk/mmap/table_scanner.h"

#include <algorithm>

#include "platform/ascii.h"
#include "platform/decimal.h"
#include "platform/utf8.h"
#include "vemk/bjdata/markers.h"

namespace zop {

std::optional<MmapTable> TableScanner::read_table(size_t most_records) {
  if (!consume('[')) return std::nullopt;
  MmapTable table;
  // The limit is tested before the closing bracket, so a read that stops at `most_records` neither
  // needs nor consumes that bracket.
  for (size_t count = 0; count < most_records && !consume(']'); ++count) {
    // A separator must be followed by another record, so a trailing comma fails.
    if ((count > 0 && !consume_separator()) || !read_record(table)) return std::nullopt;
  }
  if (!table.is_valid()) return std::nullopt;
  return table;
}

bool TableScanner::read_record(MmapTable& table) {
  std::optional<std::string> name = consume('[') ? read_string() : std::nullopt;
  if (!name || !consume_separator()) return false;
  // The new record takes over the name, and its numbers start at 0 until `read_locator` fills
  // them.
  if (name->starts_with('$')) return read_locator(table.records.emplace_back(*std::move(name))) && consume(']');
  // The next byte tells text from a number. The 0 that `peek` gives at the end matches neither
  // set, as a string_view made from a literal leaves out the terminator.
  if (std::string_view(is_json() ? "\"" : "SC").contains(static_cast<char>(peek()))) {
    const std::optional<std::string> text = read_string();
    if (!text) return false;
    object_push_entry(table.meta, String(*name), string_from_str(*text));
  } else {
    const std::optional<uint64_t> number = read_integer();
    if (!number) return false;
    object_push_entry(table.meta, String(*name), Value::from_u64(*number));
  }
  return consume(']');
}

bool TableScanner::read_locator(PathRange& record) {
  if (!consume('[')) return false;
  for (const auto field : LOCATOR_FIELDS) {
    // A short locator is fine; the remaining fields keep their 0.
    if (peek() == ']') break;
    const std::optional<uint64_t> number =
        field == LOCATOR_FIELDS.front() || consume_separator() ? read_integer() : std::nullopt;
    if (!number) return false;
    record.*field = *number;
  }
  // A fifth number fails here, although `mmap_table_from_value` would let it pass;
  // `mmap_find_table` then falls back to that route.
  return consume(']');
}

std::optional<std::string> TableScanner::read_string() {
  const std::optional<Bytes> bytes = is_json() ? read_json_string() : read_bjdata_string();
  if (!bytes) return std::nullopt;
  return utf8_lossy(as_text(*bytes));
}

std::optional<Bytes> TableScanner::read_json_string() {
  if (!consume('"')) return std::nullopt;
  const Bytes rest = cursor_.rest();
  // Stops at a quote, a backslash or a control character, and only a quote gets through the next
  // check.
  const Bytes text(rest.begin(),
                   std::ranges::find_if(rest, [](uint8_t c) { return c == '"' || c == '\\' || c < 0x20; }));
  // Uses the cursor's own `consume`, because the scanner's would first skip whitespace and so
  // accept a raw newline before the closing quote.
  if (!cursor_.skip(text.size()) || !cursor_.consume('"')) return std::nullopt;
  return text;
}

std::optional<Bytes> TableScanner::read_bjdata_string() {
  if (consume('C')) return cursor_.take(1);
  // The length has to follow the S directly; no-ops are not skipped in between.
  const std::optional<uint64_t> length = consume('S') ? read_bjdata_integer() : std::nullopt;
  return length ? cursor_.take(*length) : std::nullopt;
}

std::optional<uint64_t> TableScanner::read_integer() {
  // Called for its side effect of moving past padding.
  peek();
  return is_json() ? read_json_integer() : read_bjdata_integer();
}

// A fraction or an exponent is left behind, where it is not the token that has to follow.
std::optional<uint64_t> TableScanner::read_json_integer() {
  const std::string_view rest = as_text(cursor_.rest());
  const std::string_view digits(rest.begin(), std::ranges::find_if_not(rest, is_digit));
  cursor_.skip(digits.size());
  return parse_integer<uint64_t>(digits);
}

std::optional<uint64_t> TableScanner::read_bjdata_integer() {
  const std::optional<ElementType> type = bjdata::integer_type(cursor_.read_le<uint8_t>().value_or(0));
  const std::optional<Bytes> payload = type ? cursor_.take(element_width(*type)) : std::nullopt;
  // The payload is little-endian, so its last byte holds the sign bit; a signed 0xFF is -1 and is
  // refused.
  if (!payload || (is_signed_integer_type(*type) && payload->back() >= 0x80)) return std::nullopt;
  // Starts at zero because a narrow payload fills just the low bytes: 2C 01 becomes 300.
  uint64_t number = 0;
  copy_bytes(&number, *payload);
  return number;
}

uint8_t TableScanner::peek() {
  cursor_.skip(skip_padding(cursor_.rest(), 0, encoding_));
  return cursor_.peek().value_or(0);
}

}  // namespace zop
