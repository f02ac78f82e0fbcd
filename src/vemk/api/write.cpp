#include "vemk/api/write.h"

#include "vemk/mmap/table_writer.h"
#include "vemk/msgpack/writer.h"
#include "vemk/yaml/writer.h"

namespace zop {
namespace {

Result<ByteBuffer> write_with_table(const Value& value, DataFormat format, const JsonWriteOptions& json,
                                    const BjdataWriteOptions& binary) {
  switch (format) {
    case DataFormat::Json: return mmap_write_json(TRY(json_to_text_with_ranges(value, json)));
    case DataFormat::Auto:
    case DataFormat::Bjdata: return mmap_write_bjdata(TRY(bjdata_write_with_ranges(value, binary)), binary.alignment);
    default: return malformed("JSON-Mmap tables are written for JSON and BJData");
  }
}

}  // namespace

Result<ByteBuffer> write_value(const Value& value, const WriteOptions& options) {
  const JsonWriteOptions& json = options.json_options;
  BjdataWriteOptions binary = options.bjdata_options;
  binary.ubjson |= options.format == DataFormat::Ubjson;
  if (options.mmap_table) return write_with_table(value, options.format, json, binary);
  switch (options.format) {
    case DataFormat::Json: return json_to_text(value, json);
    case DataFormat::Msgpack: return msgpack_write(value, {.narrow_numbers = binary.narrow_numbers});
    case DataFormat::Yaml: return yaml_write(value, {.precision = json.precision, .decimal_point = json.decimal_point});
    default: return bjdata_write_one(value, binary);
  }
}

}  // namespace zop
