#pragma once

#include "platform/function_ref.h"
#include "zop-core/eval/output.h"
#include "zop-core/jsonpath/query.h"

namespace zop {

/// Takes one selected node, and tells whether it wants more.
using NodeVisitor = FunctionRef<bool(const Value& value, const TrackedPath& path)>;

/// Visits the nodes that `path` selects in `root`, in order. They have paths only if that of `root` is tracked.
void jsonpath_eval_query(const JsonPath& path, const Output& root, NodeVisitor visit);

}  // namespace zop
