// The streaming form. `tostream` is native; `truncate_stream` and `fromstream` are native for plain outputs only: their
// last argument is their definition in the language, which runs in their place whenever paths are tracked, so that
// path expressions and the errors they meet stay those of the definition. Each step below is the definition's own,
// written with the same operations on values, and it only takes a shorter road where that road gives the same answer.
#include <cmath>

#include "platform/arithmetic.h"
#include "zop-core/builtins/table.h"
#include "zop-core/eval/paths.h"
#include "zop-core/val/arithmetic.h"
#include "zop-core/val/events.h"
#include "zop-core/val/index.h"
#include "zop-core/val/inspect.h"
#include "zop-core/val/items.h"
#include "zop-core/val/order.h"
#include "zop-core/val/scalar.h"

namespace zop {
namespace {

Outcome tostream(const NativeCall&, Output input, const Stream& out) {
  EventWalker walker(std::move(input.value));
  while (true) {
    Output event = computed_output(walker.next(), input.path);
    if (walker.done()) return event;
    TRY(out.put(std::move(event)));
  }
}

/// The path of an event, `$event[0]`.
EvalResult<Value> event_path(const Value& event) {
  if (event.is_array()) return event.array().empty() ? Value() : event.array().front();
  return index_value(event, count_value(0));
}

/// `select(.[0] | length > $depth) | .[0] |= .[$depth:]`: the event with a shorter path, or none.
EvalResult<std::optional<Value>> truncate_event(Value event, const Value& depth) {
  if (event.is_array() && !event.array().empty() && event.array().front().is_array() && depth.is_number()) {
    const double keep_from = depth.to_double();
    const size_t length = event.array().front().array().size();
    // A whole number of keys within the path is cut off the front; anything else goes the general way.
    if (keep_from >= 0 && keep_from < static_cast<double>(length) && keep_from == std::floor(keep_from)) {
      const auto cut = saturating_cast<size_t>(keep_from);
      if (cut == 0) return event;
      Array& path = event.array().mutable_items().front().array();
      const std::span<Value> keys = path.mutable_items();
      std::move(keys.subspan(cut).begin(), keys.end(), keys.begin());
      path.resize(keys.size() - cut);
      return event;
    }
  }
  const Value path = TRY(event_path(event));
  if (compare_values(TRY(length_of(path)), depth) <= 0) return std::nullopt;
  Value shorter = TRY(index_with_object(path, depth, Value()));
  const Value first = count_value(0);
  TRY(set_path_value(event, Path(&first, 1), std::move(shorter)));
  return event;
}

Outcome truncate_stream(const NativeCall& call, Output input, const Stream& out) {
  if (!input.path.is_plain()) return eval_node(call.argument(1), call.env, std::move(input), out);
  const Value depth = std::move(input.value);
  TRY(eval_into(call.argument(0), call.env, Output(), [&](Output&& event) -> EvalResult<void> {
    std::optional<Value> truncated = TRY(truncate_event(std::move(event.value), depth));
    if (!truncated) return {};
    return out.put(plain_output(std::move(*truncated)));
  }));
  return NO_OUTPUT;
}

/// The state of `fromstream`: the value that is being rebuilt, and whether it is whole. A whole value is given away,
/// and the next event starts afresh.
class Rebuild {
 public:
  /// Takes in one event; gives the value if it is now whole.
  EvalResult<std::optional<Value>> step(Value event) {
    if (std::exchange(whole_, false)) value_ = Value();
    const bool pair = TRY(is_pair(event));
    const Value path = TRY(event_path(event));
    if (pair) {
      TRY(set_leaf(path, event));
      whole_ = TRY(has_length(path, 0));
    } else {
      whole_ = TRY(has_length(path, 1));
    }
    if (!whole_) return std::nullopt;
    return std::move(value_);
  }

 private:
  /// `($event | length) == 2`
  static EvalResult<bool> is_pair(const Value& event) {
    if (event.is_array()) return event.array().size() == 2;
    return values_equal(TRY(length_of(event)), count_value(2));
  }

  static EvalResult<bool> has_length(const Value& path, size_t length) {
    if (path.is_array()) return path.array().size() == length;
    return values_equal(TRY(length_of(path)), count_value(length));
  }

  /// `setpath(["value"] + $event[0]; $event[1])`, where the state's "value" is `value_`.
  EvalResult<void> set_leaf(const Value& path, Value& event) {
    // Only a plain array gives a plain array as its first item.
    if (path.is_array()) return set_path_value(value_, path.array(), take_child_value(event, 1));
    const Value whole_path = TRY(add_values(Array{string_from_str("value")}, path));
    Value leaf = TRY(index_value(event, count_value(1)));
    const Array keys = TRY(path_arg_to_vec(whole_path));
    return set_path_value(value_, Path(keys).subspan(1), std::move(leaf));
  }

  Value value_;
  bool whole_ = false;
};

Outcome fromstream(const NativeCall& call, Output input, const Stream& out) {
  if (!input.path.is_plain()) return eval_node(call.argument(1), call.env, std::move(input), out);
  Rebuild rebuild;
  TRY(eval_into(call.argument(0), call.env, std::move(input), [&](Output&& event) -> EvalResult<void> {
    std::optional<Value> whole = TRY(rebuild.step(std::move(event.value)));
    if (!whole) return {};
    return out.put(plain_output(std::move(*whole)));
  }));
  return NO_OUTPUT;
}

}  // namespace

NativeTable event_natives() {
  static constexpr Native TABLE[] = {
      {"_tostream", 0, tostream},
      {"_truncate_stream", 2, truncate_stream},
      {"_fromstream", 2, fromstream},
  };
  return TABLE;
}

}  // namespace zop
