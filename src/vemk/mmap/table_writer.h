// Puts a JSON-Mmap table in front of a document. Every number in it has a fixed width, so the length of the table is
// known before the numbers that depend on that length are.
#pragma once

#include "vemk/mmap/table.h"

namespace zop {

/// The table, a line feed, the document and another line feed.
ByteBuffer mmap_write_json(RangedDocument document);

/// The table, the no-ops that bring the document to a multiple of `alignment`, and the document.
ByteBuffer mmap_write_bjdata(RangedDocument document, uint64_t alignment);

}  // namespace zop
