/*
 * Turns the command line into a ParsedArgs in one pass from left to right. ArgumentScanner takes
 * an argument at a time and treats it as a positional or as a group of options; an option may take
 * further arguments as its parameters. Because settings change as the scan goes on, an option can
 * affect how later arguments are read. The first failure ends the scan and is returned to the
 * caller, while a non-empty reply ends it with success.
 */
#include "zop/options.h"

#include <algorithm>
#include <charconv>

#include "platform/ascii.h"
#include "platform/utf8.h"
#include "zop-core/fmt/parse_json.h"
#include "zop/data_file.h"
#include "zop/input_buffer.h"
#include "zop/usage.h"

namespace zop {
namespace {

constexpr size_t MAX_INDENT = 7;

/// An option that does nothing but set a flag.
struct Switch {
  std::string_view short_name;
  std::string_view long_name;
  bool RunSettings::* flag;
  bool value = true;
};

// An empty short name never matches, since an option that gets here has at least two bytes. Rows
// that end in false clear a flag that is on by default.
constexpr Switch SWITCHES[] = {
    {"-n", "--null-input", &RunSettings::null_input},
    {"-R", "--raw-input", &RunSettings::raw_input},
    {"-s", "--slurp", &RunSettings::slurp},
    {"-r", "--raw-output", &RunSettings::raw_output},
    {"-j", "--join-output", &RunSettings::join_output},
    {"-e", "--exit-status", &RunSettings::exit_status},
    {"-K", "--keep-format", &RunSettings::keep_format},
    {"", "--raw-output0", &RunSettings::raw_output0},
    {"", "--unbuffered", &RunSettings::unbuffered},
    {"", "--stream", &RunSettings::stream},
    {"", "--seq", &RunSettings::seq},
    {"", "--jdata", &RunSettings::jdata},
    {"", "--soa", &RunSettings::soa},
    {"", "--force-tty", &RunSettings::force_tty},
    {"", "--in-place", &RunSettings::in_place},
    {"", "--raw-jdata", &RunSettings::decode_jdata, false},
    {"", "--no-decode", &RunSettings::decode_jdata, false},
    {"", "--no-lazy", &RunSettings::lazy, false},
};

template <class Integer>
std::optional<Integer> parse_integer(std::string_view text) {
  // std::from_chars accepts no plus sign, so one is dropped here. "+5" gives 5, but "+-5" keeps
  // its plus and so fails.
  if (text.starts_with('+') && !text.starts_with("+-")) text.remove_prefix(1);
  Integer number = 0;
  const auto [end, error] = std::from_chars(text.begin(), text.end(), number);
  // The whole text must be used up: "5x" stops at the x and gives nothing, as does a number too
  // large for Integer.
  return error == std::errc() && end == text.end() ? std::optional(number) : std::nullopt;
}

class ArgumentScanner {
 public:
  explicit ArgumentScanner(std::span<const char* const> arguments) : rest_(arguments) {}

  // Callable on an rvalue only, because it moves the result out and leaves the scanner spent.
  Fallible<ParsedArgs> scan() && {
    while (!rest_.empty() && parsed_.reply.empty()) {
      argument_ = take();
      // A lone "-" and an empty argument are positionals, and so is everything after "--".
      TRY(options_ended_ || argument_.size() < 2 || !argument_.starts_with('-') ? add_positional() : apply_group());
    }
    // Both options imply raw output. Settling this after the loop makes it independent of their
    // order.
    settings_.raw_output |= settings_.join_output || settings_.raw_output0;
    // The filter keeps its raw bytes until now, because a later -f may still turn it into a file
    // path, which must not be altered.
    if (parsed_.filter) parsed_.filter = utf8_lossy(*parsed_.filter);
    return std::move(parsed_);
  }

 private:
  enum class Positionals { Files, Strings, Json };

  // Needs a non-empty rest_. The result views the caller's argument, not argument_, so it stays
  // valid when the scan moves on.
  std::string_view take() { return std::exchange(rest_, rest_.subspan(1)).front(); }

  /// Takes the first of the `count` parameters that the option must have.
  Fallible<std::string_view> take_parameter(size_t count = 1) {
    // Checks for all the parameters before taking the first, so the caller may fetch the others
    // with plain take(). The message names the whole group: "-nf" without a path is reported as
    // "-nf", not "-f".
    if (rest_.size() < count) return failure("{} takes {} parameter(s)", argument_, count);
    return take();
  }

  Fallible<void> add_positional() {
    // The first positional is the filter even after --args or --jsonargs, unless -f has already
    // named a program file.
    if (!parsed_.filter && !settings_.program_file) {
      parsed_.filter = argument_;
    } else if (positionals_ == Positionals::Files) {
      parsed_.files.push_back(argument_);
    } else if (positionals_ == Positionals::Strings) {
      parsed_.positional.push_back(String(utf8_lossy(argument_)));
    } else {
      Fallible<Value> value = parse_json_text(utf8_lossy(argument_));
      if (!value) return failure("Invalid JSON text passed to --jsonargs: {}", value.error());
      parsed_.positional.push_back(*std::move(value));
    }
    return {};
  }

  /// "-nr" stands for "-n" and "-r".
  Fallible<void> apply_group() {
    if (argument_.starts_with("--")) return apply_option(argument_);
    // Parameters come from the following arguments, never from the rest of the group: "-fn x"
    // reads the program from x and then applies -n. A reply stops the group too, so "-hx" does not
    // fail on the x.
    for (size_t i = 1; i < argument_.size() && parsed_.reply.empty();) {
      // Steps by whole UTF-8 characters, so that an unknown one that is not ASCII appears unbroken
      // in the error message.
      const size_t length = decode_utf8(std::string_view(argument_).substr(i)).length;
      TRY(apply_option('-' + argument_.substr(i, length)));
      i += length;
    }
    return {};
  }

  Fallible<void> apply_option(std::string_view option) {
    // Each of these returns false for an option it does not know, which passes it on. Only the
    // last step, apply_option_with_parameter, reports it as unknown.
    if (apply_switch(option) || apply_print_option(option) || apply_scan_option(option)) return {};
    if (option == "--arg" || option == "--argjson" || option == "--slurpfile" || option == "--rawfile") {
      // The name must be taken in a statement of its own, before take() fetches the value that
      // follows it.
      std::string name = utf8_lossy(TRY(take_parameter(2)));
      Value value = TRY(variable_value(option, std::string(take())));
      parsed_.named.push_back({std::move(name), std::move(value)});
      return {};
    }
    return apply_option_with_parameter(option);
  }

  bool apply_switch(std::string_view option) {
    const auto found = std::ranges::find_if(
        SWITCHES, [&](const Switch& row) { return option == row.short_name || option == row.long_name; });
    if (found == std::end(SWITCHES)) return false;
    settings_.*found->flag = found->value;
    return true;
  }

  bool apply_print_option(std::string_view option) {
    if (option == "-c" || option == "--compact-output") {
      settings_.print.indent = 0;
    } else if (option == "--tab") {
      settings_.print.tab = true;
      // Replaces the zero that an earlier -c may have left.
      settings_.print.indent = 1;
    } else if (option == "-a" || option == "--ascii-output") {
      settings_.print.ascii = true;
    } else if (option == "-S" || option == "--sort-keys") {
      settings_.print.sort_keys = true;
    } else if (option == "-C" || option == "--color-output") {
      settings_.color = true;
    } else if (option == "-M" || option == "--monochrome-output") {
      settings_.color = false;
    } else {
      return false;
    }
    return true;
  }

  /// The options that change how the rest of the command line is read.
  bool apply_scan_option(std::string_view option) {
    // Changes only what comes later: in ". a --args b", a is a file and b a string.
    if (option == "--") {
      options_ended_ = true;
    } else if (option == "--args") {
      positionals_ = Positionals::Strings;
    } else if (option == "--jsonargs") {
      positionals_ = Positionals::Json;
    } else if (option == "-h" || option == "--help") {
      // Setting the reply is also the signal that stops the scanning loops.
      parsed_.reply = USAGE;
    } else if (option == "-V" || option == "--version") {
      parsed_.reply = VERSION_LINE;
    } else {
      return false;
    }
    return true;
  }

  Fallible<void> apply_option_with_parameter(std::string_view option) {
    if (option == "-f" || option == "--from-file") {
      settings_.program_file = TRY(take_parameter());
      // What looked like the filter before -f came was an input file: "a.json -f p" runs p over
      // a.json. Emptying the filter leaves the program file as the only source of the program.
      if (parsed_.filter) parsed_.files.push_back(*std::exchange(parsed_.filter, std::nullopt));
    } else if (option == "-L") {
      parsed_.module_dirs.emplace_back(TRY(take_parameter()));
    } else if (option == "--indent") {
      settings_.print.indent = TRY(take_indent());
      // The later of --tab and --indent wins.
      settings_.print.tab = false;
    } else if (option == "-I" || option == "--input-format") {
      settings_.input_format = TRY(take_format());
    } else if (option == "-O" || option == "--output-format") {
      settings_.output_format = TRY(take_format());
    } else if (option == "-o" || option == "--output") {
      settings_.output_file = TRY(take_parameter());
    } else if (option == "-z" || option == "--compress") {
      settings_.compress = utf8_lossy(TRY(take_parameter()));
    } else if (option == "--level") {
      // Text that is no valid int gives level 0 rather than an error.
      settings_.level = parse_integer<int>(TRY(take_parameter())).value_or(0);
    } else {
      return failure("Unknown option: {}\n{}", option, USAGE);
    }
    return {};
  }

  Fallible<size_t> take_indent() {
    const std::string_view text = TRY(take_parameter());
    const std::string_view digits = text.starts_with('+') ? text.substr(1) : text;
    // Rejects signs beyond one leading plus, so "-1" and "++1" get this message, while "8" passes
    // and fails on the width below. "007" is accepted as 7.
    if (digits.empty() || !std::ranges::all_of(digits, is_digit)) {
      return failure("--indent needs a number from 0 to {}, not \"{}\"", MAX_INDENT, utf8_lossy(text));
    }
    // A number too long for 64 bits is too wide as well.
    const std::optional<size_t> width = parse_integer<size_t>(digits);
    if (!width || *width > MAX_INDENT) return failure("Cannot indent more than {} characters", MAX_INDENT);
    return *width;
  }

  Fallible<DataFormat> take_format() {
    const std::string_view name = TRY(take_parameter());
    if (const std::optional<DataFormat> format = format_from_name(name)) return *format;
    return failure("unknown format: {}", name);
  }

  Fallible<Value> variable_value(std::string_view option, const std::string& parameter) const {
    if (option == "--arg") return string_from_str(utf8_lossy(parameter));
    if (option == "--argjson") {
      Fallible<Value> value = parse_json_text(utf8_lossy(parameter));
      return value ? std::move(value) : failure("Invalid JSON text passed to --argjson");
    }
    ByteBuffer bytes = TRY(read_input_file(parameter));
    if (option == "--rawfile") return string_from_str(bytes.text());
    // Uses decode_jdata as the options so far have set it, so --no-decode matters here only if it
    // stands before --slurpfile.
    return parse_values_from_bytes(parameter, std::move(bytes), settings_.decode_jdata);
  }

  std::span<const char* const> rest_;
  // Options are passed around as views of this string, so it must not change until they have been
  // applied.
  std::string argument_;  ///< the one that is being applied
  ParsedArgs parsed_;
  // Refers into parsed_, so whatever is set through it leaves with the result.
  RunSettings& settings_ = parsed_.settings;
  Positionals positionals_ = Positionals::Files;
  bool options_ended_ = false;
};

}  // namespace

// The program's own name must not be among the arguments, or it would be taken for the filter.
Fallible<ParsedArgs> parse_arguments(std::span<const char* const> arguments) {
  return ArgumentScanner(arguments).scan();
}

}  // namespace zop
