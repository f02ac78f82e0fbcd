// Record roots. After the document of a file with a JSON-Mmap table may come further roots, each
//     {"_DataInfo_": {"_DataReplaces_": path}, "_DataRecord_": value}
// and in the document an object {"_DataReplace_": "$k"} stands for the record of the k-th of them (counted from 1),
// provided that this root names the path of the place where the reference stands.
#pragma once

#include <functional>
#include <optional>
#include <string_view>
#include <vector>

#include "vemk/api/read.h"
#include "vemk/mmap/table.h"

namespace zop {

/// Where the roots after a document lie, found once when a reference first needs them.
class RootIndex {
 public:
  RootIndex(Bytes bytes, size_t start, const ReadOptions& options) : bytes_(bytes), start_(start), options_(options) {}

  /// The record of root `k` for `path`, if that root names the path.
  std::optional<Value> record(uint64_t k, std::string_view path);

  /// Whether anything but padding follows the document.
  bool has_roots() const;

 private:
  void build();

  Bytes bytes_;
  size_t start_;
  const ReadOptions& options_;
  std::vector<std::pair<size_t, size_t>> roots_;
  bool built_ = false;
};

using RecordLookup = std::function<std::optional<Value>(uint64_t k, std::string_view path)>;

/// The k of a reference, none for any other value.
Result<std::optional<uint64_t>> parse_replace_ref(const Value& value);

/// Resolves every reference in `value`, which lies at `path`.
Result<void> apply_replacements_root(Value& value, std::string_view path, const RecordLookup& lookup);

/// Resolves the references of a whole document, whose table offsets count from `base`; `options` give its format.
Result<void> apply_data_replace(Bytes bytes, size_t base, const MmapTable& table, const ReadOptions& options,
                                Value& document);

}  // namespace zop
