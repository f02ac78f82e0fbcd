#pragma once

#include "platform/byte_cursor.h"
#include "vemk/mmap/table.h"

namespace zop {

/// Reads a table straight from its bytes, without a tree of values. It knows only plain arrays, strings without escapes
/// and unsigned integers, and gives up at anything else.
class TableScanner {
 public:
  TableScanner(Bytes bytes, MmapEncoding encoding) : cursor_(bytes), encoding_(encoding) {}

  /// Reads no more than `most_records`.
  std::optional<MmapTable> read_table(size_t most_records = SIZE_MAX);

  size_t position() const { return cursor_.position(); }

 private:
  bool read_record(MmapTable& table);
  bool read_locator(PathRange& record);
  std::optional<std::string> read_string();
  std::optional<Bytes> read_json_string();
  std::optional<Bytes> read_bjdata_string();
  std::optional<uint64_t> read_json_integer();
  std::optional<uint64_t> read_bjdata_integer();
  std::optional<uint64_t> read_integer();

  bool is_json() const { return encoding_ == MmapEncoding::Json; }
  /// Moves to the next token and gives its first byte; 0 at the end.
  uint8_t peek();
  bool consume(uint8_t byte) { return peek() == byte && cursor_.skip(1); }
  bool consume_separator() { return !is_json() || consume(','); }

  ByteCursor cursor_;
  MmapEncoding encoding_;
};

}  // namespace zop
