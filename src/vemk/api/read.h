// The data library's way in: from bytes in any format to a value.
#pragma once

#include <optional>
#include <span>
#include <string>
#include <vector>

#include "vemk/api/format.h"
#include "vemk/bjdata/reader.h"
#include "vemk/jdata/jdata.h"
#include "vemk/json/reader.h"

namespace zop {

struct ReadOptions {
  /// Unless empty, the result is what `select_paths` makes of these.
  std::vector<std::string> paths;
  JsonReadOptions json_options = DOCUMENT_JSON;  ///< its depth limit holds for YAML too
  BjdataReadOptions bjdata_options;              ///< also for UBJSON and MessagePack
  /// JSON and BJData may begin with a JSON-Mmap table. The document behind it is then read, or just the `paths` in it.
  bool use_mmap = false;
  DataFormat format = DataFormat::Auto;
  /// Annotated objects become the arrays that they describe.
  bool decode_jdata = false;
  JdataDecodeOptions jdata_options;
};

/// Reads all of `bytes`. Several values or documents give an array of them.
Result<Value> read_value(Bytes bytes, const ReadOptions& options = {});

struct MemberOrWhole {
  Value value;
  size_t steps;  ///< the number of the path's segments that lead to `value`; 0 for all of the input
  /// Of a value read from its range behind a table, where the document begins; 0 if all of the input was read.
  size_t document_start = 0;
};

/// The value at `path`, which begins with "$", or the typed array that it leads into; or all that `read_value` gives,
/// if the path leads nowhere.
Result<MemberOrWhole> read_member_or_whole(Bytes bytes, std::string_view path, const ReadOptions& options);

/// Reads the one value at `start`; what it has used includes the whitespace after JSON. YAML is read as JSON here, and
/// `Auto` as BJData.
Result<LeadingValue> read_document_at(Bytes bytes, size_t start, const ReadOptions& options);

/// The value that exactly fills the `length` bytes at `offset`, which is 1 for the byte at `base`; if there is one.
std::optional<Value> read_range(Bytes bytes, size_t base, uint64_t offset, uint64_t length, const ReadOptions& options);

/// An object with a member for each of `paths` that leads somewhere. A path that does not begin with "$" is one key.
Value select_paths(const Value& document, std::span<const std::string> paths);

}  // namespace zop
