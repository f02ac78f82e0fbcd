/*
 * Matches a value against a destructuring pattern and collects the binding sets that come out.
 * `bind_pattern` starts from one set with `slot_count` slots, and the `match` overloads recurse
 * through the pattern, filling slots in the shared `sets`. Slots and items work on the sets they
 * are given; an object entry replaces them, because its key may have several outputs or none. An
 * error at any depth abandons all sets.
 */
#include "zop-core/eval/pattern.h"

#include <algorithm>

#include "zop-core/val/describe.h"
#include "zop-core/val/index.h"
#include "zop-core/val/items.h"
#include "zop-core/val/scalar.h"

namespace zop {
namespace {

EvalResult<void> match(const CompiledPattern& pattern, Env env, const Value& value, ValueList& sets);

EvalResult<void> match(CompiledPattern::Slot slot, Env, const Value& value, ValueList& sets) {
  for (size_t i = 0; i < sets.size(); ++i) sets[i].array().mutable_items()[slot] = value;
  return {};
}

EvalResult<void> match(const CompiledPattern::Items& items, Env env, const Value& value, ValueList& sets) {
  // Null passes, and its items are then looked up like those of a list. The test stands before the
  // loop so that it holds even when there are no items to match.
  if (!value.is_null() && !is_list(value)) return eval_error("Cannot index {} with number", language_type_name(value));
  for (size_t i = 0; i < items.size(); ++i) TRY(match(*items[i], env, TRY(index_value(value, count_value(i))), sets));
  return {};
}

/// Adds to `result` what the entry makes of one set.
EvalResult<void> match_entry(const PatternEntry& entry, Env env, const Value& value, Value set, ValueList& result) {
  // The key runs on the whole value but sees the first `visible` slots of this set, so it can use
  // variables bound before it. The frames borrow the set's storage, so the set may be moved from
  // only after this call.
  const ValueList keys =
      TRY(eval_to_values(*entry.key, VariableFrames(env, {set.array().data(), entry.visible}).env(), value));
  for (const Value& key : keys) {
    if (!key.is_string())
      return eval_error("Cannot index {} with {}", language_type_name(value), language_type_name(key));
    const Value member = TRY(index_value(value, key));
    // Each key needs its own set to fill, and the last one takes the original. Without keys,
    // nothing is added and the set is dropped.
    ValueList sets(take_if(&key + 1 == keys.end(), set));
    if (entry.slot) TRY(match(*entry.slot, env, member, sets));
    if (entry.pattern) TRY(match(*entry.pattern, env, member, sets));
    for (size_t i = 0; i < sets.size(); ++i) result.push_back(std::move(sets[i]));
  }
  return {};
}

EvalResult<void> match(const CompiledPattern::Entries& entries, Env env, const Value& value, ValueList& sets) {
  // Each entry starts from the sets its predecessor left: two sets and a key with three outputs
  // make six. Once no sets are left, later keys are not evaluated.
  for (const PatternEntry& entry : entries) {
    ValueList result;
    for (size_t i = 0; i < sets.size(); ++i) TRY(match_entry(entry, env, value, std::move(sets[i]), result));
    sets = std::move(result);
  }
  return {};
}

EvalResult<void> match(const CompiledPattern& pattern, Env env, const Value& value, ValueList& sets) {
  return with_depth_guard(
      [&] { return std::visit([&](const auto& form) { return match(form, env, value, sets); }, pattern.form); });
}

}  // namespace

EvalResult<ValueList> bind_pattern(const Binder& binder, Env env, const Value& value) {
  ValueList sets{Array()};
  sets[0].array().resize(binder.slot_count);
  TRY(match(*binder.pattern, env, value, sets));
  return sets;
}

bool always_binds(const CompiledPattern& pattern) {
  const auto binds = [](const CompiledPattern* part) {
    return !part || with_stack([&] { return always_binds(*part); });
  };
  if (const auto* items = std::get_if<CompiledPattern::Items>(&pattern.form)) return std::ranges::all_of(*items, binds);
  const auto* entries = std::get_if<CompiledPattern::Entries>(&pattern.form);
  return !entries || std::ranges::all_of(*entries, [&](const PatternEntry& entry) {
    return entry.key->always_yields() && binds(entry.pattern);
  });
}

}  // namespace zop
