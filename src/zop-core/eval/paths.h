// Reading, writing and deleting at paths. A key of a path is a string for a member, a number for a position in a list,
// or {"start": a, "end": b} for a slice. Containers along the way are changed in place when they have one owner.
#pragma once

#include <span>

#include "zop-core/val/error.h"

namespace zop {

using Path = std::span<const Value>;

/// The keys of a path that a filter gave as a value.
EvalResult<Array> path_arg_to_vec(const Value& path);

/// Below a null, everything is null.
EvalResult<Value> get_path_value(const Value& root, Path path);

/// The member or item that `path` names, ready to be changed; null unless all of the path already exists in plain
/// arrays and objects.
Value* find_path_slot(Value& root, Path path);

/// Makes what is missing along the path. After an error, `root` is of no further use.
EvalResult<void> set_path_value(Value& root, Path path, Value value);

/// Removes all `paths` at once: positions refer to the lists as they were.
EvalResult<Value> delete_paths(Value root, std::span<const Value> paths);

}  // namespace zop
