/*
 * Prepares a run from the parsed command line: it reads the program text, settles the colors,
 * plans the lazy path and compiles the filter. Planning and compiling both try the JSONPath
 * rewrite, so they must be given the same text for the path to fit the program.
 */
#include "zop/startup.h"

#include <cerrno>
#include <climits>
#include <cstdlib>

#include "platform/utf8.h"
#include "zop-core/builtins/environment.h"
#include "zop-core/jsonpath/plan.h"
#include "zop/data_file.h"

namespace zop {
namespace {

// Named variables appear twice: inside $ARGS.named and as globals of their own.
std::vector<GlobalVariable> global_variables(const ParsedArgs& arguments) {
  ObjectMap named;
  for (const auto& [name, value] : arguments.named) object_push_entry(named, String(name), value);
  std::vector<GlobalVariable> globals{{"ENV", environment_object()},
                                      {"ARGS", ObjectMap{{"positional", arguments.positional}, {"named", named}}}};
  globals.insert(globals.end(), arguments.named.begin(), arguments.named.end());
  return globals;
}

std::vector<std::string> module_search_path(const ParsedArgs& arguments) {
  // Any -L replaces the default directories instead of adding to them.
  if (!arguments.module_dirs.empty()) return arguments.module_dirs;
  const char* home = std::getenv("HOME");
  if (!home) return {"."};
  const std::string directory = home;
  // A HOME of "/home/u" gives "/home/u/.zop", "/" gives "/.zop", and an empty one the relative
  // ".zop".
  return {".", directory + (directory.empty() || directory.ends_with('/') ? ".zop" : "/.zop")};
}

/// The directory that really holds the file at `path`.
std::optional<std::string> canonical_directory(const std::string& path) {
  char resolved[PATH_MAX];
  if (!realpath(path.c_str(), resolved)) return std::nullopt;
  const std::string_view file = resolved;
  // Keeps at least one character, so that "/a" yields "/" and not an empty text.
  return utf8_lossy(file.substr(0, std::max<size_t>(1, file.rfind('/'))));
}

}  // namespace

Fallible<std::string> read_program_file(const std::string& path) {
  IoResult<ByteBuffer> bytes = read_file(path);
  // Invalid UTF-8 is turned into an I/O error, to be reported like a failed read.
  if (bytes && !is_valid_utf8(bytes->text())) bytes = std::unexpected(IoError{EILSEQ});
  return std::string(TRY(explained(std::move(bytes), "Could not open", path)).text());
}

void choose_colors(RunSettings& settings, bool to_terminal) {
  // An explicit -C or -M outranks both the terminal and NO_COLOR, which counts even when set to
  // nothing.
  settings.print.color = settings.color.value_or(to_terminal && !std::getenv("NO_COLOR"));
  const char* spec = std::getenv("ZOP_COLORS");
  if (spec && is_valid_utf8(spec) && !parse_color_spec(settings.print, spec)) eprint_line("Failed to set $ZOP_COLORS");
}

std::vector<PathStep> plan_lazy_path(std::string_view text, const RunSettings& settings) {
  const bool reshapes_input = settings.null_input || settings.raw_input || settings.slurp || settings.stream;
  if (!settings.lazy || reshapes_input || settings.in_place) return {};
  const std::optional<JsonPathFilter> query = jsonpath_filter_rewrite(text);
  return query ? jsonpath_lazy_keys(query->query) : plan_static_prefix(text);
}

CompileResult<CompiledProgram> compile_filter(std::string_view text, const ParsedArgs& arguments) {
  const RunSettings& settings = arguments.settings;
  const CompileOptions options{
      .globals = global_variables(arguments),
      .search_dirs = module_search_path(arguments),
      .data_loader = [decode = settings.decode_jdata](const std::string& path) { return load_data_file(path, decode); },
      .source_path = settings.program_file};
  const std::optional<JsonPathFilter> query = jsonpath_filter_rewrite(text);
  CompileResult<CompiledProgram> program = compile_program(query ? query->filter : text, options);
  if (program && settings.program_file) program->context().prog_origin = canonical_directory(*settings.program_file);
  return program;
}

}  // namespace zop
