// The streaming form of a value: an event [path, leaf] for each value without children, and after the children of any
// other an event [path of the last child]. Children come before their container, and a container's children in order.
#pragma once

#include <optional>
#include <vector>

#include "vemk/value/value.h"

namespace zop {

/// Makes the events of one value one at a time, as they are asked for, without recursion. It holds the value and the
/// containers around the current leaf, and nothing of the events already made: what it alone holds, it hands on or
/// lets go of as it passes.
class EventWalker {
 public:
  explicit EventWalker(Value root) : pending_(std::move(root)) {}

  bool done() const { return !pending_ && open_.empty(); }

  /// The next event; there must be one.
  Value next();

 private:
  struct OpenContainer {
    Value container;
    size_t visited = 0;
  };

  /// Moves to the next child of the innermost container.
  void step();
  Value close();

  std::optional<Value> pending_;  ///< the value at `path_`, until its turn
  std::vector<OpenContainer> open_;
  std::vector<Value> path_;  ///< the key of the current child of each open container
};

}  // namespace zop
