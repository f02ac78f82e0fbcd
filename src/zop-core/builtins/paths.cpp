// The natives that give paths as values, or take them.
#include "zop-core/eval/paths.h"

#include "zop-core/builtins/table.h"
#include "zop-core/eval/children.h"
#include "zop-core/val/items.h"

namespace zop {
namespace {

// Runs the filter on the input as if it were a root, so the paths found are relative to it. Only
// the value is moved out; the input's own path is still needed for each result.
Outcome path(const NativeCall& call, Output input, const Stream& out) {
  return for_each_output(
      call.argument(0), call.env, Output{std::move(input.value), TrackedPath::root()}, out,
      [&](Output&& found) -> Outcome { return computed_output(TRY(output_to_path_value(found)), input.path); });
}

Outcome paths_all(const NativeCall&, Output input, const Stream& out) {
  const auto receive = [&](Output&& found) -> EvalResult<void> {
    // The input itself is among the values walked. Its path has no keys and is left out.
    if (!found.path.has_keys()) return {};
    return out.put(computed_output(path_to_array(found.path), input.path));
  };
  // The walk returns its last output instead of putting it, so that one must be sent through the
  // same receiver, or it would be lost.
  TRY(Stream(receive).put_last(walk_descendants({std::move(input.value), TrackedPath::root()}, receive)));
  return NO_OUTPUT;
}

// Reads the value before it looks at the input's own path, so an error from the lookup comes
// first. For a tracked input the keys are appended: ["a", 0] below ["x"] gives ["x", "a", 0].
Outcome getpath(const NativeCall& call, Output input, const Stream& out) {
  const ValueList paths = TRY(call.values(0, input.value));
  return concatenate(paths.size(), out, [&](size_t i, bool) -> Outcome {
    const Array keys = TRY(path_arg_to_vec(paths[i]));
    Output found{TRY(get_path_value(input.value, keys)), input.path};
    if (input.path.is_not_a_path()) return invalid_path_result_error(input.value);
    if (input.path.is_tracked()) {
      for (const Value& key : keys) found.path = found.path.extended(key);
    }
    return found;
  });
}

// The path is checked and unpacked before the input is changed in place.
EvalResult<Value> setpath(Value input, const Value& path, const Value& value) {
  TRY(set_path_value(input, TRY(path_arg_to_vec(path)), value));
  return input;
}

EvalResult<Value> delpaths(Value input, const Value& paths) {
  if (!is_list(paths)) return eval_error("Paths must be specified as an array");
  // All paths go over in one call, as deleting [0] and then [1] one by one would shift the items
  // in between.
  return delete_paths(std::move(input), list_items(paths));
}

// Keeps the input's path, so its outputs can serve in path expressions.
Outcome recurse(const NativeCall&, Output input, const Stream& out) { return walk_descendants(std::move(input), out); }

}  // namespace

NativeTable path_natives() {
  static constexpr Native TABLE[] = {
      {"path", 1, path},    {"_paths_all", 0, paths_all}, {"getpath", 1, getpath},
      {"setpath", setpath}, {"delpaths", delpaths},       {"recurse", 0, recurse},
  };
  return TABLE;
}

}  // namespace zop
