// Reading values out of a syntax tree without running anything, as the metadata of modules need it.
#pragma once

#include <optional>
#include <vector>

#include "zop-core/syntax/tree.h"

namespace zop {

/// The filters of a chain `a, b, c`, in order.
std::vector<const Expr*> comma_branches(const syntax::Comma& comma);

/// The value of literals, negated numbers, and arrays and objects of such; none for anything else.
std::optional<Value> const_value(const Expr& expr);

}  // namespace zop
