// How the marks of a node follow from those of its children.
#pragma once

#include <algorithm>
#include <array>
#include <span>

#include "zop-core/eval/eval.h"

namespace zop {

inline constexpr NodeMarks SIMPLE_LEAF = {.always_yields = true, .simple_depth = 1};
inline constexpr NodeMarks CONSTANT_LEAF = {.always_yields = true, .simple_depth = 1, .ignores_input = true};

/// Simple and scanned nodes recurse without a guard, so deep ones are not marked.
inline constexpr uint8_t MAX_SIMPLE_DEPTH = 16;

inline bool all_yield(std::span<const CompiledNode* const> nodes) {
  return std::ranges::all_of(nodes, &CompiledNode::always_yields);
}

/// The scan depth of a node that can be scanned if all of `children` can.
inline uint8_t scan_depth_with(std::span<const CompiledNode* const> children) {
  uint8_t most = 0;
  for (const CompiledNode* child : children) {
    if (child->scan_depth() == 0) return 0;
    most = std::max(most, child->scan_depth());
  }
  return most < MAX_SIMPLE_DEPTH ? most + 1 : 0;
}

/// The parameters that any of `children` calls.
inline uint64_t parameters_in(std::span<const CompiledNode* const> children) {
  uint64_t parameters = 0;
  for (const CompiledNode* child : children) parameters |= child->marks().parameters;
  return parameters;
}

/// The marks of a call of the parameter whose frame has this index, which counts as simple until it is called.
inline NodeMarks parameter_call(size_t index) {
  return {.simple_depth = 1, .parameters = uint64_t{1} << std::min<size_t>(index, FAR_PARAMETER)};
}

/// For a node that has an output whenever all of `children` have one.
template <class... Nodes>
NodeMarks yields_with(const Nodes&... children) {
  return {.always_yields = (children.always_yields() && ...)};
}

/// For a node that is simple if both children are.
inline NodeMarks simple_with(const CompiledNode& first, const CompiledNode& second) {
  NodeMarks marks = yields_with(first, second);
  const auto [least, most] = std::minmax({first.marks().simple_depth, second.marks().simple_depth});
  if (least > 0 && most < MAX_SIMPLE_DEPTH) {
    marks.simple_depth = most + 1;
    marks.ignores_input = first.marks().ignores_input && second.marks().ignores_input;
    marks.parameters = first.marks().parameters | second.marks().parameters;
  }
  return marks;
}

/// For a node that is simple if its one child is.
inline NodeMarks simple_with(const CompiledNode& only) { return simple_with(only, only); }

/// The same, for a node that can also be scanned when both children can.
inline NodeMarks simple_or_scanned_with(const CompiledNode& first, const CompiledNode& second) {
  NodeMarks marks = simple_with(first, second);
  if (marks.simple_depth == 0) {
    marks.scan_depth = scan_depth_with(std::array{&first, &second});
    marks.parameters = first.marks().parameters | second.marks().parameters;
  }
  return marks;
}

}  // namespace zop
