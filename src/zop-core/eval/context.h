#pragma once

#include <expected>
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "vemk/value/value.h"

namespace zop {

/// Gives the next input, nothing when there are no more, or the message of an input that cannot be read.
using InputCallback = std::function<std::expected<std::optional<Value>, std::string>()>;

void write_to_standard_error(std::string_view text);

/// What all evaluations of one compiled program share with each other and with whoever runs them.
struct EvalContext {
  // These describe the input that was handed out last.
  std::optional<std::string> input_name;
  std::string_view input_format = "json";  ///< a string literal
  /// Told only when it is asked for: of an input that is still arriving, it may have to wait for more of it.
  std::function<uint64_t()> input_line;

  InputCallback input_callback;  ///< behind `input` and `inputs`; may be empty
  std::function<void(std::string_view)> error_writer = write_to_standard_error;  ///< behind `debug` and `stderr`

  std::vector<std::string> search_dirs;
  std::optional<std::string> prog_origin;  ///< the directory of the program's file

  uint64_t label_counter = 0;

  uint64_t new_label() { return ++label_counter; }
};

}  // namespace zop
