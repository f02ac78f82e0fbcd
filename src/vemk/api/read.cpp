/*
 * Reads bytes of any format into a value, going through a table at their start where the options
 * allow it. A `Source` settles the format and looks for the table once; after that, paths are
 * tried against the table's ranges, and the whole input is parsed only if a range cannot answer.
 * JData decoding comes last, on what was selected. The functions that read one document or one
 * range are also what `IndexedDocument` calls back into.
 */
#include "vemk/api/read.h"

#include "platform/arithmetic.h"
#include "platform/ascii.h"
#include "platform/pages.h"
#include "vemk/api/indexed_document.h"
#include "vemk/mmap/path.h"
#include "vemk/msgpack/reader.h"
#include "vemk/value/ndarray.h"
#include "vemk/yaml/reader.h"

namespace zop {
namespace {

BjdataReadOptions bjdata_options_for(DataFormat format, BjdataReadOptions options) {
  // The flag is only ever switched on here, so a caller who set it keeps it for BJData too.
  options.ubjson |= format == DataFormat::Ubjson;
  return options;
}

Result<Value> read_all(Bytes bytes, DataFormat format, const ReadOptions& options) {
  switch (format) {
    case DataFormat::Json: return json_read_all(bytes, options.json_options);
    case DataFormat::Msgpack: return msgpack_read_all(bytes, options.bjdata_options);
    case DataFormat::Yaml: return yaml_read_all(as_text(bytes), options.json_options);
    default: return bjdata_read_all(bytes, bjdata_options_for(format, options.bjdata_options));
  }
}

/// Whether the byte at `end` of JSON text could be part of the token before it: a range that stops there has cut a
/// number or a word short, and what it holds may still parse.
bool continues_token(Bytes bytes, size_t end) {
  // In `1234`, a range that stops after `12` would parse as 12; the `3` that follows gives it
  // away.
  if (end >= bytes.size()) return false;
  const char next = static_cast<char>(bytes[end]);
  return is_alnum(next) || next == '.' || next == '-' || next == '+';
}

// Used both for reading through the table and for `select_paths`, so that a path means the same
// either way.
std::string normalized_path(const std::string& path) { return path.starts_with('$') ? path : child_path("$", path); }

/// Whether the search for a table reads a value just as `options` ask.
bool reads_like_table_search(DataFormat format, const ReadOptions& options) {
  // If this is false, the value that the search has parsed is dropped and the input is parsed
  // again with the caller's options.
  if (format == DataFormat::Json) return options.json_options == DOCUMENT_JSON;
  const BjdataReadOptions& binary = options.bjdata_options;
  return !binary.ubjson && !binary.soa_columns && !binary.soa_info && binary.max_depth == BjdataReadOptions().max_depth;
}

/// The bytes of one input, and what the search for a table has made of them. Nothing in them is parsed twice for that.
class Source {
 public:
  Source(Bytes bytes, const ReadOptions& options)
      : bytes_(bytes),
        options_(options),
        format_(options.format == DataFormat::Auto ? sniff_format(bytes) : options.format) {
    if (!options.use_mmap || !can_have_mmap_table(format_)) return;
    // The search may also leave a parsed value in `only_root_`, which `read_whole` can then return
    // when there is no table.
    Result<FoundTable> found =
        mmap_find_table(bytes, mmap_encoding(format_), options.bjdata_options.shared_input, only_root_);
    if (!reads_like_table_search(format_, options)) only_root_.reset();
    if (!found) return;
    ReadOptions document = options;
    // The format sniffed at the start is that of the table, and the document behind it may have
    // the other one. It is sniffed anew from its own first byte, and whatever is not JSON is taken
    // as BJData. A format that the caller named is kept for both.
    if (options.format == DataFormat::Auto) {
      const bool is_json = sniff_format(bytes.subspan(found->end)) == DataFormat::Json;
      document.format = is_json ? DataFormat::Json : DataFormat::Bjdata;
    }
    indexed_.emplace(bytes, *std::move(found), std::move(document));
  }

  /// Where the document behind the table begins; 0 if there is no table.
  size_t document_start() const { return indexed_ ? indexed_->start() : 0; }

  /// None if it takes `read_whole` to tell.
  Result<std::optional<PathMember>> read_member(std::string_view path) const {
    if (!indexed_) return std::nullopt;
    return indexed_->read_member(path);
  }

  // Callable only on an expiring `Source`, because it may move `only_root_` out; a second call
  // would find a moved-from value.
  Result<Value> read_whole(WholeRead read) && {
    load_pages(bytes_);  // a mapped file's pages are read at once, rather than as each is first touched
    if (indexed_) return indexed_->read_whole(read);
    if (!only_root_) return read_all(bytes_, format_, options_);
    // A BJData root that was parsed with `shared_input` is detached first, unless the caller
    // agreed to borrowed payloads.
    if (format_ == DataFormat::Json || options_.bjdata_options.borrow_payloads) return *std::move(only_root_);
    return detach_shared_views(*std::move(only_root_));
  }

 private:
  Bytes bytes_;
  // A reference, so the caller's options must outlive this object.
  const ReadOptions& options_;
  DataFormat format_;
  std::optional<IndexedDocument> indexed_;
  std::optional<Value> only_root_;
};

Result<Value> read_paths(Source source, std::span<const std::string> paths) {
  ObjectMap members;
  for (const std::string& path : paths) {
    const std::string wanted = normalized_path(path);
    std::optional<PathMember> member = TRY(source.read_member(wanted));
    // One path that the ranges do not answer in full sends all paths to the whole document, and
    // the members collected so far are dropped. A member reached only part of the way counts as
    // unanswered: its length is shorter than the path.
    if (!member || member->length != wanted.size()) {
      return select_paths(TRY(std::move(source).read_whole(WholeRead::Paths)), paths);
    }
    object_push_entry(members, String(path), std::move(member->value));
  }
  return members;
}

Result<Value> decode_jdata_if_enabled(Value value, const ReadOptions& options) {
  if (!options.decode_jdata) return value;
  return jdata_decode_tree(value, options.jdata_options);
}

}  // namespace

Result<Value> read_value(Bytes bytes, const ReadOptions& options) {
  Source source(bytes, options);
  Value value = options.paths.empty() ? TRY(std::move(source).read_whole(WholeRead::Document))
                                      : TRY(read_paths(std::move(source), options.paths));
  return decode_jdata_if_enabled(std::move(value), options);
}

Result<MemberOrWhole> read_member_or_whole(Bytes bytes, std::string_view path, const ReadOptions& options) {
  Source source(bytes, options);
  // Unlike `read_paths`, this accepts a member that the path reaches only in part; `steps` tells
  // the caller how far it got.
  if (std::optional<PathMember> member = TRY(source.read_member(path))) {
    return MemberOrWhole{TRY(decode_jdata_if_enabled(std::move(member->value), options)), member->steps,
                         source.document_start()};
  }
  const Value whole = TRY(std::move(source).read_whole(WholeRead::Paths));
  const std::optional<PathEnd> end = reach_path(whole, path);
  return MemberOrWhole{TRY(decode_jdata_if_enabled(end ? *end->value : whole, options)), end ? end->steps : 0};
}

Result<LeadingValue> read_document_at(Bytes bytes, size_t start, const ReadOptions& options) {
  // `subspan` must not start beyond the end, so a start that lies too far becomes an empty rest.
  start = std::min(start, bytes.size());
  if (options.format == DataFormat::Json || options.format == DataFormat::Yaml) {
    JsonItem item = TRY(json_read_value_at(bytes, bytes.size(), start, options.json_options));
    // `item.next` counts from the start of `bytes`, whereas `used` counts from `start`.
    return LeadingValue{std::move(item.value), item.next - start};
  }
  if (options.format == DataFormat::Msgpack) return msgpack_read_one(bytes.subspan(start), options.bjdata_options);
  return bjdata_read_one(bytes.subspan(start), bjdata_options_for(options.format, options.bjdata_options));
}

std::optional<Value> read_range(Bytes bytes, size_t base, uint64_t offset, uint64_t length,
                                const ReadOptions& options) {
  // Offset 0 must be refused before the subtraction of 1 below. With 100 bytes and base 40,
  // offsets 1 to 60 are let through.
  if (offset == 0 || offset > saturating_sub(bytes.size(), base)) return std::nullopt;
  const Bytes range = piece_of(bytes, base + offset - 1, length);
  load_pages(range);
  const bool is_text = options.format == DataFormat::Json || options.format == DataFormat::Yaml;
  if (is_text && continues_token(bytes, base + offset - 1 + range.size())) return std::nullopt;
  // Only the readers' options and the format are carried over; `paths`, `use_mmap` and
  // `decode_jdata` keep their defaults, so the range is read as a plain value.
  ReadOptions unpacked{
      .json_options = options.json_options, .bjdata_options = options.bjdata_options, .format = options.format};
  unpacked.json_options.pack_arrays = false;
  Result<LeadingValue> read = read_document_at(range, 0, unpacked);
  // A value that ends before the range does is refused, since the record then does not describe
  // it. Whitespace after JSON counts as used, so a range may include it.
  if (!read || read->used != range.size()) return std::nullopt;
  return std::move(read->value);
}

Value select_paths(const Value& document, std::span<const std::string> paths) {
  ObjectMap selected;
  for (const std::string& path : paths) {
    const Value* value = value_at_path(document, normalized_path(path));
    if (value) object_push_entry(selected, String(path), *value);
  }
  return selected;
}

}  // namespace zop
