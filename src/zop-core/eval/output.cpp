/*
 * Builds and frees the chains of path nodes behind tracked outputs and turns them into arrays of
 * keys. Each node points to its parent and counts its references, so extending a path never copies
 * the keys before it.
 */
#include "zop-core/eval/output.h"

#include "zop-core/fmt/printer.h"
#include "zop-core/val/describe.h"

namespace zop {

// The new node's one reference belongs to the returned path; the parent gains one for the child's
// link.
TrackedPath TrackedPath::extended(Value key) const {
  auto* child = new PathNode{.references = 1, .parent = word_, .key = std::move(key)};
  if (has_keys()) ++node()->references;
  return TrackedPath(reinterpret_cast<uintptr_t>(child));
}

// A loop, so long chains need no recursion; it stops at the first node still in use.
void TrackedPath::release(uintptr_t word) {
  while (word != ROOT && --node_at(word)->references == 0) {
    const std::unique_ptr<PathNode> node(node_at(word));
    word = node->parent;
  }
}

// Links run from leaf to root, so the keys are counted first and then filled in from the back.
Array path_to_array(const TrackedPath& path) {
  const auto parent_of = [](uintptr_t word) { return TrackedPath::node_at(word)->parent; };
  size_t length = 0;
  for (uintptr_t word = path.word_; word > TrackedPath::ROOT; word = parent_of(word)) ++length;
  Array keys;
  keys.resize(length);
  const std::span<Value> slots = keys.mutable_items();
  for (uintptr_t word = path.word_; length > 0; word = parent_of(word))
    slots[--length] = TrackedPath::node_at(word)->key;
  return keys;
}

EvalResult<Output> extend_tracked_path(const Output& parent, const Value& key, Value child) {
  if (parent.path.is_plain()) return plain_output(std::move(child));
  if (parent.path.is_tracked()) return Output{std::move(child), parent.path.extended(key)};
  return eval_error("Invalid path expression near attempt to access element {} of {}", value_to_json(key),
                    json_text_truncated(parent.value, PATH_ERROR_TEXT_LIMIT));
}

std::unexpected<EvalError> invalid_path_result_error(const Value& value) {
  constexpr size_t SHOWN_BYTES = 14;
  return eval_error("Invalid path expression with result {}", json_text_truncated(value, SHOWN_BYTES));
}

EvalResult<Array> output_to_path_value(const Output& output) {
  if (!output.path.is_tracked()) return invalid_path_result_error(output.value);
  return path_to_array(output.path);
}

}  // namespace zop
