#include "vemk/api/write.h"

#include "vemk/msgpack/writer.h"

namespace zop {

Result<ByteBuffer> write_value(const Value& value, const WriteOptions& options) {
  BjdataWriteOptions binary = options.bjdata_options;
  binary.ubjson |= options.format == DataFormat::Ubjson;
  switch (options.format) {
    case DataFormat::Json: return json_to_text(value, options.json_options);
    case DataFormat::Msgpack: return msgpack_write(value, {.narrow_numbers = binary.narrow_numbers});
    case DataFormat::Yaml: return malformed("yaml: this format cannot be written yet");
    default: return bjdata_write_one(value, binary);
  }
}

}  // namespace zop
