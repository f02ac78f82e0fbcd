/*
 * Writes a value in the chosen format, in up to two passes: an optional one that turns typed
 * arrays into JData annotations, then the format's writer. The options are adjusted to the format
 * on copies, and a table, if wanted, is built from the ranges that the writer notes down.
 */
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
    // UBJSON, MessagePack and YAML end here, so asking for a table with them fails rather than
    // leaving it out.
    default: return malformed("JSON-Mmap tables are written for JSON and BJData");
  }
}

/// BJData has typed arrays of its own, which the other formats lack; text formats carry payloads as base64. YAML has
/// words for NaN and the infinities, and JSON has none.
JdataEncodeOptions encode_options_for(JdataEncodeOptions options, DataFormat format) {
  // Flags are only added to the caller's own. MessagePack gets `force` alone, YAML also
  // `text_payload`, and JSON all three.
  const bool bjdata = format == DataFormat::Auto || format == DataFormat::Bjdata;
  options.force |= !bjdata;
  options.text_payload |= format == DataFormat::Json || format == DataFormat::Yaml;
  options.nonfinite_strings |= format == DataFormat::Json;
  return options;
}

Result<ByteBuffer> write_encoded(const Value& value, const WriteOptions& options) {
  JsonWriteOptions json = options.json_options;
  // An explicit choice is kept. `Automatic` gives strings only when the rest of the output is
  // annotated as well, and null otherwise.
  if (json.nonfinite == NonFinite::Automatic) {
    json.nonfinite = options.encode_jdata ? NonFinite::JdataStrings : NonFinite::Null;
  }
  BjdataWriteOptions binary = options.bjdata_options;
  binary.ubjson |= options.format == DataFormat::Ubjson;
  if (options.mmap_table) return write_with_table(value, options.format, json, binary);
  switch (options.format) {
    case DataFormat::Json: return json_to_text(value, json);
    case DataFormat::Msgpack: return msgpack_write(value, {.narrow_numbers = binary.narrow_numbers});
    case DataFormat::Yaml: return yaml_write(value, {.precision = json.precision, .decimal_point = json.decimal_point});
    // `Auto`, BJData and UBJSON share this writer; the `ubjson` flag set above tells them apart.
    default: return bjdata_write_one(value, binary);
  }
}

}  // namespace

Result<ByteBuffer> write_value(const Value& value, const WriteOptions& options) {
  if (!options.encode_jdata) return write_encoded(value, options);
  // An error in the encoding returns before anything is written.
  return write_encoded(TRY(jdata_encode_tree(value, encode_options_for(options.jdata_options, options.format))),
                       options);
}

}  // namespace zop
