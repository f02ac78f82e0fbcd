// How the marks of a node follow from those of its children.
#pragma once

#include <algorithm>
#include <span>

#include "zop-core/eval/eval.h"

namespace zop {

inline constexpr NodeMarks SIMPLE_LEAF = {.always_yields = true, .simple_depth = 1};

inline bool all_yield(std::span<const CompiledNode* const> nodes) {
  return std::ranges::all_of(nodes, &CompiledNode::always_yields);
}

/// For a node that has an output whenever all of `children` have one.
template <class... Nodes>
NodeMarks yields_with(const Nodes&... children) {
  return {.always_yields = (children.always_yields() && ...)};
}

/// For a node that is simple if both children are. Simple nodes recurse without a guard, so deep ones are not marked.
inline NodeMarks simple_with(const CompiledNode& first, const CompiledNode& second) {
  constexpr uint8_t MAX_SIMPLE_DEPTH = 16;
  NodeMarks marks = yields_with(first, second);
  const auto [least, most] = std::minmax({first.marks().simple_depth, second.marks().simple_depth});
  if (least > 0 && most < MAX_SIMPLE_DEPTH) marks.simple_depth = most + 1;
  return marks;
}

}  // namespace zop
