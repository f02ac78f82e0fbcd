// The streaming form of a value: an event [path, leaf] for each value without children, and after the children of any
// other an event [path of the last child].

#include <vector>

#include "zop-core/builtins/table.h"
#include "zop-core/val/items.h"
#include "zop-core/val/scalar.h"

namespace zop {
namespace {

size_t child_count(const Value& value) {
  if (is_list(value)) return list_length(value);
  return value.is_object() ? value.object().size() : 0;
}

/// Makes the events of one value in order, without recursion.
class EventWalker {
 public:
  explicit EventWalker(Value root) : pending_(std::move(root)) {}

  bool done() const { return !pending_ && open_.empty(); }

  Value next() {
    if (!pending_) {
      if (open_.back().visited == child_count(open_.back().container)) return close();
      step();
    }
    while (child_count(*pending_) > 0) {
      open_.push_back({.container = std::move(*pending_)});
      path_.emplace_back();
      step();
    }
    Value event[] = {Array::copy_of(path_), *std::exchange(pending_, std::nullopt)};
    return Array::moved_from(event);
  }

 private:
  struct OpenContainer {
    Value container;
    size_t visited = 0;
  };

  /// Moves to the next child of the innermost container.
  void step() {
    const Value& container = open_.back().container;
    const size_t position = open_.back().visited++;
    path_.back() = container.is_object() ? container.object()[position].key : count_value(position);
    pending_ = container.is_object() ? container.object()[position].value : list_item(container, position);
  }

  Value close() {
    Array event{Array::copy_of(path_)};
    open_.pop_back();
    path_.pop_back();
    return event;
  }

  std::optional<Value> pending_;  ///< the value at `path_`, until its turn
  std::vector<OpenContainer> open_;
  std::vector<Value> path_;  ///< the key of the current child of each open container
};

Outcome tostream(const NativeCall&, Output input, const Stream& out) {
  EventWalker walker(std::move(input.value));
  while (true) {
    Output event = computed_output(walker.next(), input.path);
    if (walker.done()) return event;
    TRY(out.put(std::move(event)));
  }
}

}  // namespace

NativeTable event_natives() {
  static constexpr Native TABLE[] = {{"_tostream", 0, tostream}};
  return TABLE;
}

}  // namespace zop
