#include "vemk/api/read.h"

#include "platform/arithmetic.h"
#include "vemk/mmap/path.h"
#include "vemk/msgpack/reader.h"
#include "vemk/yaml/reader.h"

namespace zop {
namespace {

BjdataReadOptions bjdata_options_for(DataFormat format, BjdataReadOptions options) {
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

std::string normalized_path(const std::string& path) { return path.starts_with('$') ? path : child_path("$", path); }

}  // namespace

Result<Value> read_value(Bytes bytes, const ReadOptions& options) {
  const DataFormat format = options.format == DataFormat::Auto ? sniff_format(bytes) : options.format;
  Value document = TRY(read_all(bytes, format, options));
  return options.paths.empty() ? std::move(document) : select_paths(document, options.paths);
}

Result<LeadingValue> read_document_at(Bytes bytes, size_t start, const ReadOptions& options) {
  start = std::min(start, bytes.size());
  if (options.format == DataFormat::Json || options.format == DataFormat::Yaml) {
    JsonItem item = TRY(json_read_value_at(bytes, bytes.size(), start, options.json_options));
    return LeadingValue{std::move(item.value), item.next - start};
  }
  if (options.format == DataFormat::Msgpack) return msgpack_read_one(bytes.subspan(start), options.bjdata_options);
  return bjdata_read_one(bytes.subspan(start), bjdata_options_for(options.format, options.bjdata_options));
}

std::optional<Value> read_range(Bytes bytes, size_t base, uint64_t offset, uint64_t length,
                                const ReadOptions& options) {
  if (offset == 0 || offset > saturating_sub(bytes.size(), base)) return std::nullopt;
  const Bytes range = piece_of(bytes, base + offset - 1, length);
  ReadOptions unpacked{
      .json_options = options.json_options, .bjdata_options = options.bjdata_options, .format = options.format};
  unpacked.json_options.pack_arrays = false;
  Result<LeadingValue> read = read_document_at(range, 0, unpacked);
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
