// A module sees the builtins, the global variables and what it imports itself, and hands on only its own definitions.
// Each directive compiles its file anew.
#include "zop-core/compile/link.h"

#include <sys/stat.h>

#include <algorithm>

#include "platform/files.h"
#include "platform/utf8.h"
#include "zop-core/compile/compiler.h"
#include "zop-core/compile/constants.h"
#include "zop-core/compile/module_files.h"

namespace zop {
namespace {

using Definitions = std::vector<ScopeEntry>;

/// The metadata of a directive; empty if it has none.
CompileResult<ObjectMap> check_module_metadata(const Expr* metadata) {
  // Missing metadata counts as an empty object, so callers can look up keys without a separate
  // case.
  if (!metadata) return ObjectMap();
  const std::optional<Value> value = const_value(*metadata);
  if (!value) return compile_error("Module metadata must be constant");
  if (!value->is_object()) return compile_error("Module metadata must be an object");
  return value->object();
}

/// Tells files apart however their paths are spelled.
std::pair<dev_t, ino_t> file_identity(const std::string& path) {
  // The device and inode numbers together name a file, and stat follows symbolic links, so a
  // module reached through a link compares equal to its target.
  struct stat status{};
  stat(path.c_str(), &status);
  return {status.st_dev, status.st_ino};
}

// Links one program. Every file gets a Compiler with a scope of its own, while all of them share
// context_, and with it the nodes and the prelude definitions compiled so far. Modules are handled
// by recursion: bind_top_level calls load_module, which calls compile_module, which calls
// bind_top_level for the imported file.
class Linker {
 public:
  Linker(const CompileOptions& options, NodeStore& nodes)
      : options_(options), context_{.nodes = nodes, .inline_prelude = options.inline_prelude} {}

  CompileResult<const CompiledNode*> link_main(const Program& program) {
    Compiler compiler(context_);
    TRY(bind_top_level(compiler, program, "."));
    return compiler.compile_or_identity(program.main);
  }

 private:
  /// Fills the scope of a new compiler, and gives the program's own definitions.
  CompileResult<Definitions> bind_top_level(Compiler& compiler, const Program& program, std::string_view directory) {
    // The globals go in first and in the same order for every file, because compile_program builds
    // the run-time frames from the same list. With globals a and b, `$b` has index 0 and `$a`
    // index 1 at the top level. Imports add just definitions, which take no frame, so these
    // indexes hold in modules too.
    for (const GlobalVariable& global : options_.globals)
      compiler.scope().push(ScopeEntry::Kind::Variable, global.name);
    // Checked for its errors alone; the resulting object is dropped.
    TRY(check_module_metadata(program.module));
    for (const Import& import : program.imports) {
      const std::vector<std::string> directories = TRY(search_dirs(import, directory));
      // An alias with a '$' marks a data module, which is bound as a variable instead of as a set
      // of definitions.
      const bool is_data = import.alias && import.alias->starts_with('$');
      TRY(is_data ? load_data(compiler, import, directories) : load_module(compiler, import, directories));
    }
    Definitions definitions;
    for (const FunctionDef& definition : program.definitions) {
      TRY(compiler.bind_definition(definition));
      // bind_definition has already removed the parameters from the scope, so the innermost entry
      // is the definition itself. Collecting the entries here keeps imported ones out of what the
      // importer receives.
      definitions.push_back(compiler.scope().innermost());
    }
    return definitions;
  }

  /// The directories of the directive's "search", which are relative to `base`, then the general ones.
  CompileResult<std::vector<std::string>> search_dirs(const Import& import, std::string_view base) const {
    const ObjectMap metadata = TRY(check_module_metadata(import.metadata));
    std::vector<std::string> directories;
    if (const Value* search = metadata.get("search")) {
      // A single string is treated as a list of one. Entries that are not strings are skipped
      // without an error.
      for (const Value& entry : search->is_array() ? search->array() : Array{*search}) {
        if (entry.is_string()) directories.push_back(join_path(base, utf8_lossy(entry.text())));
      }
    }
    // The directive's own directories come first, so a file found there wins over one in the
    // general directories.
    directories.insert(directories.end(), options_.search_dirs.begin(), options_.search_dirs.end());
    return directories;
  }

  CompileResult<void> load_module(Compiler& importer, const Import& import, std::span<const std::string> directories) {
    const std::optional<std::string> path = find_module_file(directories, import.path, "zop");
    if (!path) return compile_error("module not found: {}", import.path);
    const auto identity = file_identity(*path);
    // open_modules_ holds the chain of modules being compiled, not all that were loaded. Importing
    // a module twice in a row is therefore fine, while a importing b importing a stops here
    // instead of recursing without end.
    if (std::ranges::count(open_modules_, identity) > 0) return compile_error("module imports itself: {}", import.path);

    open_modules_.push_back(identity);
    // An error leaves the entry on open_modules_, which does no harm: each caller passes the error
    // on and linking ends.
    Definitions definitions = TRY(with_stack([&] { return compile_module(*path); }));
    open_modules_.pop_back();

    for (ScopeEntry& definition : definitions) {
      // With the alias m, a definition f becomes `m::f`; without an alias it keeps its name. As it
      // is pushed last, it hides an earlier entry of the same name and arity.
      if (import.alias) definition.name = fmt::format("{}::{}", *import.alias, definition.name);
      importer.scope().push(std::move(definition));
    }
    return {};
  }

  CompileResult<Definitions> compile_module(const std::string& path) {
    const CompileResult<Program> module = parse_module_file(path);
    if (!module) return compile_error("{}: {}", utf8_lossy(path), module.error());
    if (module->main) return compile_error("{}: a module holds only definitions", utf8_lossy(path));
    Compiler compiler(context_);
    // The module's own directory is the base for its searches: "lib/a.zop" gives "lib/". A path
    // without a slash gives an empty base, since npos + 1 is 0, and join_path then leaves paths as
    // they are.
    return bind_top_level(compiler, *module, std::string_view(path).substr(0, path.rfind('/') + 1));
  }

  CompileResult<void> load_data(Compiler& importer, const Import& import,
                                std::span<const std::string> directories) const {
    if (!options_.data_loader) return compile_error("data modules are not supported here");
    std::optional<std::string> path = find_module_file(directories, import.path, "json");
    // The name exactly as written is tried after the ".json" forms have failed in all directories,
    // so "x.json" is first sought as "x.json.json".
    for (size_t i = 0; !path && i < directories.size(); ++i) {
      if (std::string as_written = join_path(directories[i], import.path); names_a_file(as_written)) path = as_written;
    }
    if (!path) return compile_error("module not found: {}", import.path);
    importer.bind_data(import.alias->substr(1), TRY(with_roomy_stack([&] { return options_.data_loader(*path); })));
    return {};
  }

  const CompileOptions& options_;
  CompileContext context_;
  std::vector<std::pair<dev_t, ino_t>> open_modules_;
};

}  // namespace

CompileResult<const CompiledNode*> link_program(const Program& program, const CompileOptions& options,
                                                NodeStore& nodes) {
  return Linker(options, nodes).link_main(program);
}

}  // namespace zop
