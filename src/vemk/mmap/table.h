// A JSON-Mmap file is a JSON or BJData document behind a table that tells where its values lie:
//     [["MmapVersion", "0.5"],
//      ["ReferenceFileBytes", the length of the whole file],
//      [path, [offset, length, whitespace before, whitespace after]], ...]
// Offset 1 is the first byte after the table. A table may also be embedded in a first object, as a member or as a
// member of one; offsets then count from the end of that object.
#pragma once

#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "vemk-mmap/byte_store.h"
#include "vemk/error.h"
#include "vemk/mmap/path.h"

namespace zop {

inline constexpr std::string_view MMAP_VERSION_KEY = "MmapVersion";
inline constexpr std::string_view MMAP_FILE_SIZE_KEY = "ReferenceFileBytes";

enum class MmapEncoding : uint8_t { Json, Bjdata };

struct MmapTable {
  ObjectMap meta;                  ///< the records whose names do not begin with "$"
  std::vector<PathRange> records;  ///< a number that a record leaves out is 0

  bool is_valid() const { return !records.empty() || meta.get(MMAP_VERSION_KEY); }
};

struct FoundTable {
  MmapTable table;
  size_t end = 0;  ///< the position of the byte that has offset 1
  bool embedded = false;
};

/// The position of the first byte from `start` on that is not whitespace or a no-op; the size if there is none.
size_t skip_padding(Bytes bytes, size_t start, MmapEncoding encoding);

/// Whether `value` is an array that begins with the version record.
bool is_mmap_table(const Value& value);
/// The same for a table that is still to be parsed. It misses unusual spellings, such as escapes and typed arrays.
bool starts_with_mmap_table(Bytes bytes, MmapEncoding encoding);

/// Reads the table that `bytes` begin with; a document must follow. If the search has parsed all of `bytes` only to
/// find no table, `only_root` gets the value, whose typed arrays may be views of `shared_input`.
Result<FoundTable> mmap_find_table(Bytes bytes, MmapEncoding encoding, const ByteStore& shared_input,
                                   std::optional<Value>& only_root);

}  // namespace zop
