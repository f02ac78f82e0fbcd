#pragma once

#include <deque>
#include <vector>

#include "zop-core/eval/nodes.h"

namespace zop {

/// Owns all the parts of one compiled program. They refer to each other freely, in cycles too, and are released one
/// by one, however deep the filter was.
class NodeStore {
 public:
  explicit NodeStore(bool streams_only) : streams_only_(streams_only) {}

  EvalContext& context() { return context_; }

  const CompiledNode* keep(NodePtr node) {
    nodes_.push_back(std::move(node));
    if (streams_only_) nodes_.push_back(make_streamed(*nodes_.back()));
    return nodes_.back().get();
  }
  const CompiledPattern* keep(CompiledPattern pattern) { return &patterns_.emplace_back(std::move(pattern)); }
  FunctionCell* keep(FunctionCell cell) { return &cells_.emplace_back(std::move(cell)); }

 private:
  bool streams_only_;
  EvalContext context_;
  std::vector<NodePtr> nodes_;
  std::deque<CompiledPattern> patterns_;
  std::deque<FunctionCell> cells_;
};

}  // namespace zop
