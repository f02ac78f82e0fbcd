// The natives that end or steer a filter, and the description of a module.
#include "platform/arithmetic.h"
#include "platform/utf8.h"
#include "zop-core/builtins/table.h"
#include "zop-core/compile/constants.h"
#include "zop-core/compile/module_files.h"
#include "zop-core/val/describe.h"
#include "zop-core/val/scalar.h"

namespace zop {
namespace {

// Ends this path of the filter without putting anything into the stream.
Outcome empty(const NativeCall&, Output, const Stream&) { return NO_OUTPUT; }

// The input itself becomes the error's value, whatever its type.
EvalResult<Value> error(Value input) { return std::unexpected(EvalError(std::move(input))); }

EvalResult<Value> negation(Value input) { return Value::from_bool(!is_truthy(input)); }

// Stopping travels the same way as an error, so callers that pass errors on also pass this on. The
// input is dropped and the code is 0.
EvalResult<Value> halt(Value) { return std::unexpected(EvalError::halt(0)); }

EvalResult<Value> halt_error(const NativeCall& call, Value input) {
  const ValueList codes = TRY(call.values(0, input));
  // Only the first value of the argument counts. None at all, or one that is not a number, gives
  // an ordinary error instead of a halt.
  if (codes.empty() || !codes[0].is_number()) return value_error(input, "halt_error/1: number required");
  // A code outside the range of `int` is clamped to its nearest end, and the input goes along as
  // the value of the halt.
  return std::unexpected(EvalError::halt(saturating_cast<int>(codes[0].to_double()), std::move(input)));
}

/// Metadata that are not a constant object count as none.
Value metadata_object(const Expr* metadata) {
  // A null pointer means that no metadata were written, which also ends as an empty object.
  const std::optional<Value> value = metadata ? const_value(*metadata) : std::nullopt;
  return value && value->is_object() ? *value : ObjectMap();
}

Value describe_import(const Import& import) {
  Value description = metadata_object(import.metadata);
  const bool is_data = import.alias && import.alias->starts_with('$');
  // `is_data` doubles as the number of characters to skip: "$cfg" is described as "cfg", while
  // "lib" keeps its first letter. An import without an alias gets no "as" and does not count as
  // data.
  if (import.alias) value_object_insert(description, "as", string_from_str(import.alias->substr(is_data)));
  value_object_insert(description, "is_data", Value::from_bool(is_data));
  value_object_insert(description, "relpath", string_from_str(import.path));
  return description;
}

// Describes a module from its parsed file. The name must be a string, and a file that is not found
// and one that does not parse each give their own error.
EvalResult<Value> modulemeta(const NativeCall& call, Value input) {
  if (!input.is_string()) return eval_error("modulemeta input module name must be a string");
  const std::string name = utf8_lossy(input.text());
  const std::optional<std::string> path = find_module_file(call.context.search_dirs, name, "zop");
  if (!path) return eval_error("module not found: {}", name);
  const CompileResult<Program> module = parse_module_file(*path);
  // The message is passed as an argument and not as the format, so braces in it stay as they are.
  if (!module) return eval_error("{}", module.error());

  Array imports;
  for (const Import& import : module->imports) imports.push_back(describe_import(import));
  Array definitions;
  for (const FunctionDef& definition : module->definitions) {
    // Name and number of parameters, so a function f with two parameters is listed as "f/2".
    definitions.push_back(string_from_str(fmt::format("{}/{}", definition.name, definition.params.size())));
  }
  // The module's own metadata are the base to which the two lists are added.
  Value description = metadata_object(module->module);
  value_object_insert(description, "deps", std::move(imports));
  value_object_insert(description, "defs", std::move(definitions));
  return description;
}

}  // namespace

NativeTable control_natives() {
  static constexpr Native TABLE[] = {
      {"empty", 0, empty},           {"error", error}, {"not", negation}, {"halt", halt}, {"halt_error", 1, halt_error},
      {"modulemeta", 0, modulemeta},
  };
  return TABLE;
}

}  // namespace zop
