/*
 * Writes the file of table, document and surrounding bytes. The table states the length of the
 * file it is part of, so its own size must be known before its numbers are. Numbers of fixed width
 * solve this: `table_size` encodes once with zeros to measure, and `mmap_write_table` encodes
 * again with the real values. The two passes must produce the same number of bytes.
 */
#include "vemk/mmap/table_writer.h"

#include <fmt/format.h>

#include <algorithm>

#include "vemk/bjdata/markers.h"
#include "vemk/bjdata/writer.h"
#include "vemk/json/escape.h"

namespace zop {
namespace {

constexpr std::string_view VERSION = "0.5";

class TableEncoder {
 public:
  explicit TableEncoder(MmapEncoding encoding) : json_(encoding == MmapEncoding::Json) {}

  /// `shift` is the number of bytes between the table and the document.
  ByteBuffer encode(std::span<const PathRange> ranges, uint64_t shift, uint64_t file_size) && {
    out_.append(json_ ? "[\n" : "[");
    open_record(MMAP_VERSION_KEY);
    string(VERSION);
    next_record(MMAP_FILE_SIZE_KEY);
    number(file_size);
    for (const PathRange& range : ranges) {
      next_record(range.path);
      out_.push_back('[');
      // Recorded offsets count from the start of the document, those in the table from the byte
      // after it. With one newline between them, offset 1 becomes 2.
      number(range.offset + shift);
      // The offset has just been written, shifted; the other three fields go out unchanged.
      for (const auto field : std::span(LOCATOR_FIELDS).subspan(1)) {
        if (json_) out_.push_back(',');
        number(range.*field);
      }
      out_.push_back(']');
    }
    out_.append(json_ ? "]\n]" : "]]");
    return std::move(out_);
  }

 private:
  void open_record(std::string_view name) {
    out_.push_back('[');
    string(name);
    if (json_) out_.push_back(',');
  }

  void next_record(std::string_view name) {
    // Closes the record before it, so a call must follow `open_record`; `encode` closes the last
    // one itself.
    out_.append(json_ ? "],\n" : "]");
    open_record(name);
  }

  void string(std::string_view text) {
    if (json_) return append_json_string(out_, text);
    out_.append(bjdata_write_one(string_from_str(text)).value().bytes());
  }

  void number(uint64_t value) {
    // The largest 64-bit value has 20 digits, so any number takes exactly 20 bytes. The padding
    // comes after the digits, where JSON allows spaces.
    if (json_) return out_.append(fmt::format("{:<20}", value));
    // One marker and eight bytes whatever the value, where a smaller type would make the size
    // vary.
    out_.push_back(bjdata::marker_of(ElementType::Int64));
    out_.append_le(value);
  }

  bool json_;
  ByteBuffer out_;
};

size_t table_size(const RangedDocument& document, MmapEncoding encoding) {
  return TableEncoder(encoding).encode(document.ranges, 0, 0).size();
}

/// `before` and `after` go around the document.
ByteBuffer mmap_write_table(RangedDocument document, MmapEncoding encoding, std::string_view before,
                            std::string_view after) {
  // The recorder lists the root last; this moves it to the front and keeps the others in order.
  std::ranges::stable_partition(document.ranges, [](const PathRange& range) { return range.path == "$"; });
  const size_t file_size = table_size(document, encoding) + before.size() + document.bytes.size() + after.size();
  ByteBuffer file = TableEncoder(encoding).encode(document.ranges, before.size(), file_size);
  file.reserve(file_size);
  for (const std::string_view piece : {before, document.bytes.text(), after}) file.append(piece);
  return file;
}

}  // namespace

ByteBuffer mmap_write_json(RangedDocument document) {
  return mmap_write_table(std::move(document), MmapEncoding::Json, "\n", "\n");
}

ByteBuffer mmap_write_bjdata(RangedDocument document, uint64_t alignment) {
  // An alignment of 0 or 1 asks for nothing, and testing it first also avoids a division by zero.
  // For a table of 150 bytes and an alignment of 64, the excess is 22, so 42 no-ops follow and the
  // document starts at byte 192.
  const size_t excess = alignment < 2 ? 0 : table_size(document, MmapEncoding::Bjdata) % alignment;
  const std::string padding(excess == 0 ? 0 : alignment - excess, bjdata::NO_OP);
  // The padding goes in as `before`, so the offsets and the file size include it.
  return mmap_write_table(std::move(document), MmapEncoding::Bjdata, padding, "");
}

}  // namespace zop
