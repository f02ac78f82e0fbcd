#include "zop/output.h"

#include <algorithm>

#include "vemk/api/write.h"
#include "zop-core/fmt/printer.h"
#include "zop-core/val/narrow.h"

namespace zop {
namespace {

constexpr uint8_t RECORD_SEPARATOR = 0x1E;
constexpr std::string_view YAML_DOCUMENT_START = "---\n";

/// A large value goes out in pieces of this size, which fill a pipe and stay in the processor's cache.
constexpr size_t PIECE_SIZE = 64 * KIB;

JdataEncodeOptions encode_options(const RunSettings& settings) {
  return {.codec_list = settings.compress, .level = settings.level};
}

}  // namespace

DataFormat run_output_format(const RunSettings& settings) {
  if (settings.output_format) return *settings.output_format;
  return std::max(format_from_extension(settings.output_file.value_or("")), DataFormat::Json);
}

Result<void> OutputWriter::write(Value value, DataFormat input_format) {
  const DataFormat format = settings_.keep_format ? input_format : format_;
  if (format == DataFormat::Json || format == DataFormat::Auto) {
    TRY(write_json(value));
  } else {
    // Numbers from binary input already have the width that their author chose.
    if (!is_binary_format(input_format)) value = map_leaves(std::move(value), narrow_number);
    TRY(write_encoded(value, format));
  }
  settings_.unbuffered ? sink_.flush() : sink_.flush_if_full();
  return {};
}

Result<void> OutputWriter::write_json(const Value& value) {
  if (settings_.jdata && !(settings_.raw_output && value.is_string())) {
    JdataEncodeOptions options = encode_options(settings_);
    options.force = true;
    options.text_payload = true;
    options.nonfinite_strings = true;
    return write_json_text(TRY(jdata_encode_tree(value, options)));
  }
  return write_json_text(value);
}

Result<void> OutputWriter::write_json_text(const Value& value) {
  ByteBuffer& out = sink_.buffer();
  if (settings_.seq) out.push_back(RECORD_SEPARATOR);
  if (settings_.raw_output && value.is_string()) {
    sink_.write(as_bytes(value.text()));
  } else {
    // Once a piece of the value has gone out, nothing may fail for want of memory: the room is taken now.
    out.reserve(out.size() + PIECE_SIZE + DRAIN_OVERSHOOT);
    print_value(value, settings_.print, out, {PIECE_SIZE, [this](ByteBuffer&) { return sink_.flush(); }});
  }
  if (settings_.raw_output0) {
    out.push_back('\0');
  } else if (!settings_.join_output) {
    out.push_back('\n');
  }
  return {};
}

Result<void> OutputWriter::write_encoded(const Value& value, DataFormat format) {
  WriteOptions options{.jdata_options = encode_options(settings_), .encode_jdata = true, .format = format};
  options.bjdata_options.soa_mode = settings_.soa ? SoaMode::Rows : SoaMode::Columns;
  const ByteBuffer bytes = TRY(write_value(value, options));
  // A rewritten file is read back as one text, in which documents stay apart only if they are marked.
  if (format == DataFormat::Yaml && settings_.in_place && std::exchange(wrote_yaml_, true)) {
    sink_.write(as_bytes(std::string_view(YAML_DOCUMENT_START)));
  }
  sink_.write(bytes);
  return {};
}

}  // namespace zop
