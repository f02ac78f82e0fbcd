/*
 * Finds values through the offsets that a table records, and falls back on parsing the whole
 * document. A member read picks the longest recorded prefix of the path, checks the file size and
 * the bytes before the value, parses that range alone and walks the rest of the path inside it.
 * Wherever a check fails it answers none, and the caller is then to use `read_whole`. Recorded
 * offsets count from 1 at `base_`, so the byte at offset n has position `base_ + n - 1`.
 */
#include "vemk/api/indexed_document.h"

#include <algorithm>

#include "platform/arithmetic.h"
#include "vemk/jdata/replace.h"

namespace zop {
namespace {

uint64_t document_end(const MmapTable& table) {
  const auto root = std::ranges::find(table.records, "$", &PathRange::path);
  return root == table.records.end() ? UINT64_MAX : saturating_add(root->offset, root->length);
}

}  // namespace

// `document_end_` is computed from `table_`, not from the moved `found.table`, so it must stay
// declared after it.
IndexedDocument::IndexedDocument(Bytes bytes, FoundTable found, ReadOptions options)
    : bytes_(bytes),
      table_(std::move(found.table)),
      base_(found.end),
      embedded_(found.embedded),
      options_(std::move(options)),
      document_end_(document_end(table_)) {}

Result<std::optional<PathMember>> IndexedDocument::read_member(std::string_view path) const {
  const PathRange* record = has_recorded_size() ? longest_prefix(path) : nullptr;
  const std::optional<MmapPath> recorded = record ? parse_mmap_path(record->path) : std::nullopt;
  if (!recorded || !follows_its_key(*record)) return std::nullopt;
  const std::optional<Value> range = read_range(bytes_, base_, record->offset, record->length, options_);
  const std::optional<PathEnd> end =
      range ? reach_path(*range, "$" + std::string(path.substr(record->path.size()))) : std::nullopt;
  if (!end) return std::nullopt;
  // The walk starts with a "$" of its own, which is taken off the length again. For `$.a.b[2]`
  // with a record for `$.a`, the walk is over `$.b[2]`: 3 + 6 - 1 = 8, the full length of the
  // path.
  PathMember member{.value = *end->value,
                    .steps = recorded->segments.size() + end->steps,
                    .length = record->path.size() + end->length - 1};
  if (document_end_ == UINT64_MAX) return member;
  // With `base_` 40 and a root of 100 bytes at offset 1, `document_end_` is 101 and the roots are
  // looked for from position 140.
  RootIndex roots(bytes_, saturating_add<uint64_t>(base_, document_end_ - 1), options_);
  if (!roots.has_roots()) return member;
  TRY(apply_replacements_root(member.value, path.substr(0, member.length),
                              [&](uint64_t k, std::string_view at) { return roots.record(k, at); }));
  return member;
}

Result<Value> IndexedDocument::read_whole(WholeRead read) const {
  Value document = TRY(read_document_at(bytes_, skip_padding(bytes_, base_, encoding()), options_)).value;
  if (embedded_ && read == WholeRead::Document) return document;
  TRY(apply_data_replace(bytes_, base_, table_, options_, document));
  return document;
}

bool IndexedDocument::has_recorded_size() const {
  const Value* size = table_.meta.get(MMAP_FILE_SIZE_KEY);
  // A size that is missing or not a number counts as a match; only a differing number rules the
  // records out.
  return !size || !size->is_number() || size->to_double() == static_cast<double>(bytes_.size());
}

const PathRange* IndexedDocument::longest_prefix(std::string_view path) const {
  const PathRange* longest = nullptr;
  for (const PathRange& record : table_.records) {
    const size_t length = record.path.size();
    if (!path.starts_with(record.path) || (longest && longest->path.size() >= length)) continue;
    // The prefix must end where a segment ends, so `$.a` is no prefix of `$.ab`.
    if (length == path.size() || path[length] == '.' || path[length] == '[') longest = &record;
  }
  return longest;
}

// Only the members of the document's objects can be checked: an item has no key, nor has a root after the document.
bool IndexedDocument::follows_its_key(const PathRange& record) const {
  const std::optional<MmapPath> path = parse_mmap_path(record.path);
  const auto* key = path && !path->segments.empty() ? std::get_if<std::string>(&path->segments.back()) : nullptr;
  if (!key || record.offset == 0 || record.offset >= document_end_) return true;
  // In `{"a": 5}` the value has offset 7 and one blank before it, so position is 5 and the text
  // before it ends with the colon. BJData has no colon, so there the key's own bytes must come
  // last.
  const uint64_t position =
      saturating_add<uint64_t>(base_, saturating_sub(record.offset - 1, record.whitespace_before));
  if (position > bytes_.size()) return false;
  const std::string_view before = as_text(bytes_.first(position));
  return encoding() == MmapEncoding::Json ? before.ends_with(':') : before.ends_with(*key);
}

}  // namespace zop
