#pragma once

#include <optional>
#include <string>

#include "vemk/api/format.h"
#include "vemk/json/reader.h"
#include "zop/input_buffer.h"

namespace zop {

/// The next value, nothing at the end, or the message of an input that cannot be read.
using NextValue = Fallible<std::optional<Value>>;

struct InputOptions {
  DataFormat format = DataFormat::Auto;  ///< `Auto` goes by the file's extension, or else by its first bytes
  bool raw_lines = false;                ///< each line is a string, whatever the format
  bool decode_jdata = true;
};

/// Cuts one input into its values, each as soon as it has arrived.
class OpenedInput {
 public:
  OpenedInput(const std::string& path, InputBuffer buffer, const InputOptions& options);

  /// After an error there are no more values, except for lines that had arrived before it.
  NextValue next();

  const std::string& name() const { return name_; }
  DataFormat format() const { return format_; }

  /// The number of the line on which the last value ended; one less as long as that line has no line feed. Always 0
  /// for binary formats.
  uint64_t line_number();

  /// The name and, for text formats, the line number.
  std::string location();

 private:
  NextValue next_in_format();
  NextValue next_line();
  NextValue next_json();
  NextValue next_binary();
  NextValue whole_document();

  /// Consumes whitespace and tells whether anything follows it.
  Fallible<bool> skip_json_space();
  Fallible<JsonItem> read_json_when_complete();

  std::string name_;
  InputBuffer buffer_;
  InputOptions options_;
  DataFormat format_;
  JsonReader json_reader_{FAITHFUL_JSON};
  uint64_t newlines_before_value_end_ = 0;
  uint64_t newlines_consumed_ = 0;
  bool done_ = false;
};

}  // namespace zop
