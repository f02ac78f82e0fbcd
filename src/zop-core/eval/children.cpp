/*
 * Goes down into lists and objects in two ways. Evaluation first counts the children, which is
 * where null, scalars and invalid paths fail, then takes them by position and extends the path of
 * each if paths are tracked. A scan hands bare values to a receiver, without paths, until it
 * answers something other than More. For a value without children it borrows the error of the
 * counting, so both ways report the same.
 */
#include "zop-core/eval/children.h"

#include <vector>

#include "zop-core/val/describe.h"
#include "zop-core/val/items.h"
#include "zop-core/val/scalar.h"

namespace zop {
namespace {

bool is_container(const Value& value) { return value.is_object() || is_list(value); }

EvalResult<size_t> count_children(const Output& parent) {
  const Value& value = parent.value;
  if (value.is_null()) return eval_error("Cannot iterate over null");
  if (!is_container(value)) return cannot_iterate(value);
  if (parent.path.is_not_a_path()) {
    return eval_error("Invalid path expression near attempt to iterate through {}",
                      json_text_truncated(value, PATH_ERROR_TEXT_LIMIT));
  }
  return value.is_object() ? value.object().size() : list_length(value);
}

// The position must be below the count. The value may be moved out of the parent, so each position
// is taken just once; the key is read afterwards and has to survive that.
Output take_child(Output& parent, size_t position) {
  Output child = plain_output(take_child_value(parent.value, position));
  if (parent.path.is_tracked()) {
    child.path =
        parent.path.extended(parent.value.is_object() ? parent.value.object()[position].key : count_value(position));
  }
  return child;
}

/// What a scan meets in a value that has no children: the error of evaluation.
[[gnu::cold, gnu::noinline]] Scan scan_childless(const Value& parent, ScanFailure& failure) {
  // Only for a parent that is no container: with one, the count would succeed and there would be
  // no error to read.
  failure.error = count_children(plain_output(parent)).error();
  return Scan::Failed;
}

}  // namespace

Outcome children_with_paths(Output parent, const Stream& out) {
  const size_t count = TRY(count_children(parent));
  if (count == 0) return NO_OUTPUT;
  // The last child is returned, not put. The check for zero comes first because `count - 1` would
  // wrap.
  for (size_t position = 0; position + 1 < count; ++position) TRY(out.put(take_child(parent, position)));
  return take_child(parent, count - 1);
}

Scan scan_children(const Value& parent, ScanReceiver receive, ScanFailure& failure) {
  const auto receive_all = [&](const auto& children, const auto& value_of) {
    for (const auto& child : children) {
      if (const Scan scan = receive(value_of(child)); scan != Scan::More) return scan;
    }
    return Scan::More;
  };
  if (parent.is_array()) return receive_all(parent.array(), std::identity());
  if (parent.is_object())
    return receive_all(parent.object(), [](const Entry& entry) -> const Value& { return entry.value; });
  if (!parent.is_ndarray()) return scan_childless(parent, failure);
  for (size_t position = 0, count = list_length(parent); position < count; ++position) {
    if (const Scan scan = receive(nd_item(parent.ndarray(), position)); scan != Scan::More) return scan;
  }
  return Scan::More;
}

Outcome walk_descendants(Output root, const Stream& out) {
  struct Level {
    Output parent;
    size_t count;
    size_t next = 0;
  };
  std::vector<Level> levels;  // each has a child left
  Output current = std::move(root);
  while (true) {
    if (is_container(current.value)) {
      TRY(out.put(current));
      if (const size_t count = TRY(count_children(current))) levels.push_back({std::move(current), count});
      if (levels.empty()) return NO_OUTPUT;
    } else {
      if (levels.empty()) return current;
      TRY(out.put(std::move(current)));
    }
    Level& level = levels.back();
    current = take_child(level.parent, level.next);
    // A level goes as soon as its last child is taken, before that child is walked, so `[[[1]]]`
    // never holds more than one level.
    if (++level.next == level.count) levels.pop_back();
  }
}

}  // namespace zop
