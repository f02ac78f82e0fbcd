/*
 * Joins the tables of the native families, so that a native can be found by name and arity and the
 * names can be listed. A lookup walks the families in order and returns a pointer to the first
 * entry that matches, which is why the tables are static. `builtins` walks the same families, then
 * adds the definitions of the prelude.
 */
#include "zop-core/builtins/table.h"

#include <algorithm>
#include <string>
#include <vector>

#include "zop-core/builtins/prelude.h"

namespace zop {
namespace {

// Declared ahead because of a cycle: the table below needs this function, and its body needs
// FAMILIES, which holds that table.
EvalResult<Value> builtins(Value);

NativeTable own_natives() {
  static constexpr Native TABLE[] = {{"builtins", builtins}};
  return TABLE;
}

constexpr NativeTable (*FAMILIES[])() = {
    own_natives,     collection_natives, control_natives, event_natives,       extension_natives, generator_natives,
    io_natives,      jsonpath_natives,   math_natives,    path_natives,        regex_natives,     search_natives,
    sorting_natives, string_natives,     time_natives,    typed_array_natives,
};

EvalResult<Value> builtins(Value) {
  std::vector<std::string> names = {"env/0"};  // which the compiler turns into `$ENV`
  const auto list = [&](std::string_view name, size_t arity) {
    // Names that start with an underscore or a dollar sign are left out; the others are listed as
    // "split/1".
    if (!name.starts_with('_') && !name.starts_with('$')) names.push_back(fmt::format("{}/{}", name, arity));
  };
  for (const auto family : FAMILIES) {
    for (const Native& native : family()) list(native.name, native.arity);
  }
  const Program prelude = parse_prelude();
  for (const FunctionDef& definition : prelude.definitions) list(definition.name, definition.params.size());

  // Sorting comes last, so the order of the families does not show in the result.
  std::ranges::sort(names);
  Array result;
  for (const std::string& name : names) result.push_back(string_from_str(name));
  return result;
}

}  // namespace

const Native* lookup_builtin(std::string_view name, size_t arity) {
  for (const auto family : FAMILIES) {
    for (const Native& native : family()) {
      if (native.arity == arity && native.name == name) return &native;
    }
  }
  return nullptr;
}

}  // namespace zop
