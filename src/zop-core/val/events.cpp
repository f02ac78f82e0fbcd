/*
 * Walks a value depth first with an explicit stack and yields one event per call. A pending value
 * is opened down to its first leaf; an exhausted container yields its closing event instead. For
 * [1,[]] the events are [[0],1], [[1],[]] and [[1]].
 */
#include "zop-core/val/events.h"

#include "zop-core/val/items.h"
#include "zop-core/val/scalar.h"

namespace zop {
namespace {

size_t child_count(const Value& value) {
  if (is_list(value)) return list_length(value);
  return value.is_object() ? value.object().size() : 0;
}

}  // namespace

Value EventWalker::next() {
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

void EventWalker::step() {
  Value& container = open_.back().container;
  // Taking a child leaves null behind and does not shorten the container, so its count still tells
  // when all are visited.
  const size_t position = open_.back().visited++;
  path_.back() = container.is_object() ? container.object()[position].key : count_value(position);
  pending_ = take_child_value(container, position);
}

Value EventWalker::close() {
  Array event{Array::copy_of(path_)};
  open_.pop_back();
  path_.pop_back();
  return event;
}

}  // namespace zop
