#pragma once

#include "vemk/api/format.h"
#include "vemk/error.h"
#include "vemk/value/value.h"
#include "zop/options.h"
#include "zop/sink.h"

namespace zop {

/// The format that -O names, or else the extension of the -o file, or else JSON.
DataFormat run_output_format(const RunSettings& settings);

/// Turns a filter's results into bytes.
class OutputWriter {
 public:
  OutputWriter(const RunSettings& settings, Sink& sink)
      : settings_(settings), sink_(sink), format_(run_output_format(settings)) {}

  /// Fails, and writes nothing, if the value cannot be encoded. A failure to write is for the sink to tell.
  Result<void> write(Value value, DataFormat input_format);

 private:
  Result<void> write_json(const Value& value);
  Result<void> write_json_text(const Value& value);
  Result<void> write_encoded(const Value& value, DataFormat format);

  const RunSettings& settings_;
  Sink& sink_;
  DataFormat format_;
  bool wrote_yaml_ = false;
};

}  // namespace zop
