// Going down into containers, for `.[]` and `..`. The children of a container that has one owner are moved out of it.
#pragma once

#include "zop-core/eval/eval.h"

namespace zop {

/// The items of a list or the members of an object.
Outcome children_with_paths(Output parent, const Stream& out);

/// Hands the items of a list or the values of an object to `receive`; anything else fails as `.[]` does.
Scan scan_children(const Value& parent, ScanReceiver receive, ScanFailure& failure);

/// `root` and all below it, each value before its children. The depth costs no stack.
Outcome walk_descendants(Output root, const Stream& out);

}  // namespace zop
