// The data library's way out: from a value to bytes in any format.
#pragma once

#include "vemk/api/format.h"
#include "vemk/bjdata/writer.h"
#include "vemk/jdata/encode.h"
#include "vemk/json/writer.h"

namespace zop {

struct WriteOptions {
  JdataEncodeOptions jdata_options;      ///< `write_value` annotates every array for formats other than BJData
  JsonWriteOptions json_options;         ///< its `precision` and `decimal_point` hold for YAML too
  BjdataWriteOptions bjdata_options;     ///< also for UBJSON; its `narrow_numbers` holds for MessagePack too
  bool encode_jdata = false;             ///< typed arrays become JData annotations first
  bool mmap_table = false;               ///< a JSON-Mmap table goes in front of the document
  DataFormat format = DataFormat::Auto;  ///< `Auto` is BJData
};

Result<ByteBuffer> write_value(const Value& value, const WriteOptions& options);

}  // namespace zop
