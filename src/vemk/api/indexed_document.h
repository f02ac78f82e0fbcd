#pragma once

#include <optional>
#include <string_view>

#include "vemk/api/read.h"
#include "vemk/mmap/table.h"

namespace zop {

/// The value at a path, or at the part of it that `reach_path` leads to.
struct PathMember {
  Value value;
  size_t steps;   ///< the number of the path's segments that lead to it
  size_t length;  ///< the length of their text, "$" included
};

/// What the whole document is read for: itself, or paths in it that its table could not find.
enum class WholeRead : bool { Document, Paths };

/// The document behind a JSON-Mmap table. The table is not trusted: where it does not fit the bytes, it finds nothing.
class IndexedDocument {
 public:
  /// `bytes` are the whole file, and must outlive this. The format in `options` is that of the document.
  IndexedDocument(Bytes bytes, FoundTable found, ReadOptions options);

  /// Parses only the range of the longest recorded prefix of `path`, and follows the rest of it there. None if it takes
  /// the whole document to tell.
  Result<std::optional<PathMember>> read_member(std::string_view path) const;

  /// References to the roots after the document are resolved, except in a document that is read for itself behind a
  /// table embedded in its first object.
  Result<Value> read_whole(WholeRead read) const;

  /// Where the document begins: its table, and what else comes first, lie before.
  size_t start() const { return base_; }

 private:
  MmapEncoding encoding() const { return mmap_encoding(options_.format); }
  bool has_recorded_size() const;
  const PathRange* longest_prefix(std::string_view path) const;
  bool follows_its_key(const PathRange& record) const;

  Bytes bytes_;
  MmapTable table_;
  size_t base_;  ///< the position of the byte that has offset 1
  bool embedded_;
  ReadOptions options_;
  uint64_t document_end_;  ///< the offset after the document; the largest number if that is not known
};

}  // namespace zop
