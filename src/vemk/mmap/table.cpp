/*
 * Finds the table in front of a document and the position from which its offsets count.
 * `mmap_find_table` first lets TableScanner read the bytes directly; if that gives up, it parses
 * the first root as a value and converts it, or searches inside it if it is an object. Both ways
 * end in `require_document`, which insists on something after the table. `skip_padding` is shared
 * with the scanner, so they agree on what may lie between tokens.
 */
#include "vemk/mmap/table.h"

#include <algorithm>

#include "platform/arithmetic.h"
#include "platform/ascii.h"
#include "platform/utf8.h"
#include "vemk/bjdata/markers.h"
#include "vemk/bjdata/reader.h"
#include "vemk/json/reader.h"
#include "vemk/mmap/table_scanner.h"
#include "vemk/value/ndarray.h"

namespace zop {
namespace {

/// How many objects may lie around an embedded table.
constexpr int EMBEDDING_DEPTH = 2;

/// Number `i` of a locator, which is a plain or a typed array; none unless it is a number from 0 up.
std::optional<uint64_t> locator_number(const Value& locator, size_t i) {
  const Value number = locator.is_array() ? locator.array()[i] : Value::from_f64(ndarray_get_f64(locator.ndarray(), i));
  // Written as a negation so that NaN, for which the comparison is false, is refused along with
  // negative numbers.
  if (!number.is_number() || !(number.to_double() >= 0)) return std::nullopt;
  return number.is_f64() ? saturating_cast<uint64_t>(number.f64()) : number.u64();
}

std::optional<PathRange> record_from_value(std::string_view path, const Value& locator) {
  // The comparison relies on the order of the ElementType enumerators: those declared after Double
  // do not count as numbers here.
  const bool is_typed =
      locator.is_ndarray() && !locator.ndarray().complex && locator.ndarray().element_type <= ElementType::Double;
  if (!is_typed && !locator.is_array()) return std::nullopt;
  PathRange record{.path = std::string(path)};
  const size_t count = is_typed ? locator.ndarray().element_count() : locator.array().size();
  for (size_t i = 0; i < count; ++i) {
    const std::optional<uint64_t> number = locator_number(locator, i);
    if (!number) return std::nullopt;
    // Numbers past the fourth must still be valid but are dropped, and missing ones stay 0: [10,
    // 5] gives offset 10, length 5 and no whitespace.
    if (i < LOCATOR_FIELDS.size()) record.*LOCATOR_FIELDS[i] = *number;
  }
  return record;
}

std::optional<MmapTable> mmap_table_from_value(const Value& value) {
  if (!value.is_array()) return std::nullopt;
  MmapTable table;
  for (const Value& item : value.array()) {
    // Entries after the second are ignored, but one malformed record rejects the whole table.
    if (!item.is_array() || item.array().size() < 2) return std::nullopt;
    const Value& name = item.array()[0];
    if (!name.is_string() || !name.string().is_utf8()) return std::nullopt;
    if (!name.text().starts_with('$')) {
      object_push_entry(table.meta, name.string(), item.array()[1]);
    } else if (std::optional<PathRange> record = record_from_value(name.text(), item.array()[1])) {
      table.records.push_back(*std::move(record));
    } else {
      return std::nullopt;
    }
  }
  // Also turns away an empty array, which has neither ranges nor a version.
  if (!table.is_valid()) return std::nullopt;
  return table;
}

std::optional<MmapTable> mmap_find_embedded(const Value& value, int depth) {
  if (depth == 0 || !value.is_object()) return std::nullopt;
  for (const Entry& member : value.object()) {
    // A table without ranges is passed over here, so the search goes on to later members.
    if (std::optional<MmapTable> table = mmap_table_from_value(member.value); table && !table->records.empty()) {
      return table;
    }
  }
  // Starts after the direct members have been tried, so a table nearer the root wins. From a depth
  // of 2, the members of the root are tried, then the members of its object members; the next call
  // gets 0 and stops.
  for (const Entry& member : value.object()) {
    if (std::optional<MmapTable> table = mmap_find_embedded(member.value, depth - 1)) return table;
  }
  return std::nullopt;
}

/// What it has used counts from the start of `bytes`, and leaves out the whitespace after the value.
Result<LeadingValue> read_first_root(Bytes bytes, size_t start, MmapEncoding encoding, const ByteStore& shared_input) {
  if (encoding == MmapEncoding::Bjdata) {
    return bjdata_read_one(bytes, {.shared_input = shared_input, .borrow_payloads = true});
  }
  JsonItem item = TRY(json_read_value_at(bytes, bytes.size(), start, DOCUMENT_JSON));
  // `item.next` may lie beyond whitespace after the value. If it is 10 and bytes 8 and 9 are
  // spaces, the search goes back to byte 7 and the result is 8. Those spaces belong to the counted
  // offsets, so they must not be swallowed.
  return LeadingValue{std::move(item.value), as_text(bytes).find_last_not_of(JSON_SPACE, item.next - 1) + 1};
}

Result<FoundTable> require_document(FoundTable found, Bytes bytes, MmapEncoding encoding) {
  if (skip_padding(bytes, found.end, encoding) == bytes.size()) {
    return malformed("mmap: the table has no document after it");
  }
  return found;
}

}  // namespace

size_t skip_padding(Bytes bytes, size_t start, MmapEncoding encoding) {
  const auto is_padding = [&](uint8_t byte) {
    return encoding == MmapEncoding::Json ? is_json_space(byte) : byte == bjdata::NO_OP;
  };
  while (start < bytes.size() && is_padding(bytes[start])) ++start;
  // Keeps the result within the input even if `start` was already past the end.
  return std::min(start, bytes.size());
}

bool is_mmap_table(const Value& value) {
  if (!value.is_array() || value.array().empty() || !value.array().front().is_array()) return false;
  const Array& record = value.array().front().array();
  return record.size() == 2 && record[0].is_string() && record[0].text() == MMAP_VERSION_KEY;
}

bool starts_with_mmap_table(Bytes bytes, MmapEncoding encoding) {
  // One record is enough, so the cost does not grow with the table. A lone record passes
  // `is_valid` if it is a range or the version; having no ranges therefore means that it was the
  // version.
  const std::optional<MmapTable> first_record = TableScanner(bytes, encoding).read_table(1);
  return first_record && first_record->records.empty();
}

Result<FoundTable> mmap_find_table(Bytes bytes, MmapEncoding encoding, const ByteStore& shared_input,
                                   std::optional<Value>& only_root) {
  const size_t mark_length = encoding == MmapEncoding::Json ? byte_order_mark_length(as_text(bytes)) : 0;
  const size_t start = skip_padding(bytes, mark_length, encoding);
  // The subtraction cannot wrap, because `skip_padding` returns at most the size.
  if (bytes.size() - start < 3 || (bytes[start] != '[' && bytes[start] != '{'))
    return malformed("mmap: no inline table");

  TableScanner scanner(bytes.subspan(start), encoding);
  if (std::optional<MmapTable> table = scanner.read_table()) {
    // The scanner saw the bytes from `start` on, so its position has to be shifted back.
    return require_document({.table = *std::move(table), .end = start + scanner.position()}, bytes, encoding);
  }
  // Picks up what the scanner refuses, such as names with escapes, as well as tables inside an
  // object.
  LeadingValue root = TRY(read_first_root(bytes, start, encoding, shared_input));
  const bool embedded = root.value.is_object();
  if (auto table = embedded ? mmap_find_embedded(root.value, EMBEDDING_DEPTH) : mmap_table_from_value(root.value)) {
    return require_document({.table = *std::move(table), .end = root.used, .embedded = embedded}, bytes, encoding);
  }
  // Handed over only if nothing but padding follows, since the value then stands for the entire
  // input. `embedded` was saved earlier because `root.value` may be moved from here.
  if (skip_padding(bytes, root.used, encoding) == bytes.size()) only_root = std::move(root.value);
  return malformed(embedded ? "mmap: no embedded table" : "mmap: the first root is not a table");
}

}  // namespace zop
