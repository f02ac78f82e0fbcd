#pragma once

#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "vemk/api/format.h"
#include "zop-core/compile/program.h"
#include "zop-core/fmt/print_options.h"
#include "zop/messages.h"

namespace zop {

/// The options that steer a run. Most flags bear the name of their long option.
struct RunSettings {
  PrintOptions print;
  std::optional<bool> color;  ///< by default, it depends on the terminal

  bool null_input = false;
  bool raw_input = false;
  bool slurp = false;
  bool stream = false;
  bool decode_jdata = true;
  bool lazy = true;
  std::vector<PathStep> lazy_path;  ///< planned from the filter
  DataFormat input_format = DataFormat::Auto;

  bool raw_output = false;
  bool join_output = false;
  bool raw_output0 = false;
  bool seq = false;
  bool unbuffered = false;
  bool keep_format = false;
  bool jdata = false;
  bool soa = false;
  std::string compress;
  int level = 0;
  std::optional<DataFormat> output_format;
  std::optional<std::string> output_file;

  bool force_tty = false;
  bool in_place = false;
  bool exit_status = false;
  std::optional<std::string> program_file;
};

/// What a command line says. Paths keep their bytes; all other texts are made valid UTF-8.
struct ParsedArgs {
  RunSettings settings;
  std::optional<std::string> filter;
  std::vector<std::string> files;
  Array positional;
  std::vector<GlobalVariable> named;
  std::vector<std::string> module_dirs;
  std::string_view reply;  ///< the help or the version, if one of them is all that is wanted
};

/// Scans from left to right, up to the first error, --help or --version. Reads the files of --slurpfile and --rawfile.
Fallible<ParsedArgs> parse_arguments(std::span<const char* const> arguments);

}  // namespace zop
