// How the marks of a node follow from those of its children.
#pragma once

#include <algorithm>
#include <span>

#include "zop-core/eval/eval.h"

namespace zop {

inline constexpr NodeMarks LEAF_LOOKUP = {.always_yields = true, .lookup_depth = 1};

inline bool all_yield(std::span<const CompiledNode* const> nodes) {
  return std::ranges::all_of(nodes, &CompiledNode::always_yields);
}

/// For a node that has an output whenever all of `children` have one.
template <class... Nodes>
NodeMarks yields_with(const Nodes&... children) {
  return {.always_yields = (children.always_yields() && ...)};
}

/// For a node that is a lookup if both children are. Lookups recurse without a guard, so deep ones are not marked.
inline NodeMarks lookup_with(const CompiledNode& first, const CompiledNode& second) {
  constexpr uint8_t MAX_LOOKUP_DEPTH = 16;
  NodeMarks marks = yields_with(first, second);
  const auto [least, most] = std::minmax({first.marks().lookup_depth, second.marks().lookup_depth});
  if (least > 0 && most < MAX_LOOKUP_DEPTH) marks.lookup_depth = most + 1;
  return marks;
}

}  // namespace zop
