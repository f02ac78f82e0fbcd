#include "vemk/api/write.h"

#include "vemk/msgpack/writer.h"
#include "vemk/yaml/writer.h"

namespace zop {

Result<ByteBuffer> write_value(const Value& value, const WriteOptions& options) {
  const JsonWriteOptions& json = options.json_options;
  BjdataWriteOptions binary = options.bjdata_options;
  binary.ubjson |= options.format == DataFormat::Ubjson;
  switch (options.format) {
    case DataFormat::Json: return json_to_text(value, json);
    case DataFormat::Msgpack: return msgpack_write(value, {.narrow_numbers = binary.narrow_numbers});
    case DataFormat::Yaml: return yaml_write(value, {.precision = json.precision, .decimal_point = json.decimal_point});
    default: return bjdata_write_one(value, binary);
  }
}

}  // namespace zop
