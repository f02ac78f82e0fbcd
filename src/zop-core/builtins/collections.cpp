// The natives that measure, classify, sum and reshape arrays and objects.

#include <array>

#include "platform/stack.h"
#include "zop-core/builtins/table.h"
#include "zop-core/fmt/printer.h"
#include "zop-core/val/arithmetic.h"
#include "zop-core/val/describe.h"
#include "zop-core/val/inspect.h"
#include "zop-core/val/items.h"
#include "zop-core/val/nd_reduce.h"

namespace zop {
namespace {

/// The items of a list, or the values of an object.
EvalResult<Array> values_of(Value container) {
  // A container that is neither a list nor an object, null included, ends in the error of
  // `cannot_iterate`.
  if (is_list(container)) return list_items(std::move(container));
  if (!container.is_object()) return cannot_iterate(container);
  Array values;
  values.reserve_extra(container.object().size());
  for (const Entry& entry : container.object()) values.push_back(entry.value);
  return values;
}

EvalResult<Value> add(Value input) {
  if (input.is_ndarray()) return nd_add(std::move(input));
  const Array items = TRY(values_of(std::move(input)));
  // The sum starts as null, which is therefore the answer for an empty container.
  Value sum;
  for (const Value& item : items) sum = TRY(add_values(std::move(sum), item));
  return sum;
}

EvalResult<Value> join(Value input, const Value& separator) {
  // Null is caught here to get a message of its own.
  if (input.is_null()) return eval_error("Cannot iterate over null");
  const Array items = TRY(values_of(std::move(input)));
  // Starting from an empty string makes that the result for an empty list.
  Value joined = String();
  for (const Value& item : items) {
    if (&item != items.begin()) TRY(add_in_place(joined, separator));
    // Numbers and booleans are added as their JSON text, so [1, true] joined with "-" gives
    // "1-true". Other items are added as they are, and one that cannot be added ends the join with
    // an error.
    TRY(add_in_place(joined, item.is_bool() || is_numeric(item) ? compact_json(item) : item));
  }
  return joined;
}

/// A depth that never comes to exactly 0 flattens everything.
void flatten_into(Array& flat, const Array& items, double depth) {
  for (const Value& item : items) {
    // With depth 1, [[1, [2]]] gives [1, [2]]: the outer item is opened, and at depth 0 its items
    // are copied unopened.
    if (is_list(item) && depth != 0) {
      with_stack([&] { flatten_into(flat, list_items(item), depth - 1); });
    } else {
      flat.push_back(item);
    }
  }
}

EvalResult<Value> flatten(Value input, const Value& depth) {
  if (!is_numeric(depth)) return eval_error("flatten depth must be a number");
  if (input.is_ndarray()) return nd_flatten(std::move(input), number_as_f64(depth));
  const Array items = TRY(values_of(std::move(input)));
  Array flat;
  flatten_into(flat, items, number_as_f64(depth));
  return flat;
}

EvalResult<Value> to_entries(Value input) {
  // The keys are read before the input is moved away. They must be in insertion order, because
  // each is paired with its value by position alone.
  const Value keys = TRY(keys_of(input, KeyOrder::AsInserted));
  const Array values = TRY(values_of(std::move(input)));
  const String key_name("key");
  const String value_name("value");
  Array entries;
  entries.reserve_extra(values.size());
  for (size_t i = 0; i < values.size(); ++i) {
    // The members are built anew in each round because `moved_from` empties them; the two names
    // are shared by copying.
    Entry members[] = {{key_name, keys.array()[i]}, {value_name, values[i]}};
    entries.push_back(ObjectMap::moved_from(members));
  }
  return entries;
}

/// Filters ask for the type of value after value, so each name is allocated only once.
EvalResult<Value> type(Value input) {
  // Indexed by kind, so no kind may have a number above that of `Bignum`. An empty string marks a
  // name not yet made. Caching works only while the name depends on nothing but the kind. One
  // table for each thread avoids locking.
  thread_local std::array<String, static_cast<size_t>(ValueKind::Bignum) + 1> names;
  String& name = names[static_cast<size_t>(input.kind())];
  if (name.empty()) name = String(language_type_name(input));
  return name;
}

EvalResult<Value> length(Value input) { return length_of(input); }

// The order is a template parameter so that each order is a function with the plain signature the
// table below takes.
template <KeyOrder ORDER>
EvalResult<Value> keys(Value input) {
  return keys_of(input, ORDER);
}

EvalResult<Value> has(Value input, const Value& key) { return Value::from_bool(TRY(has_key(input, key))); }

EvalResult<Value> contains(Value input, const Value& part) {
  return Value::from_bool(TRY(contains_entry(input, part)));
}

}  // namespace

NativeTable collection_natives() {
  static constexpr Native TABLE[] = {
      {"add", add},
      {"length", length},
      {"keys", keys<KeyOrder::Sorted>},
      {"keys_unsorted", keys<KeyOrder::AsInserted>},
      {"to_entries", to_entries},
      {"has", has},
      {"contains", contains},
      {"type", type},
      {"_flatten", flatten},
      {"_join", join},
  };
  return TABLE;
}

}  // namespace zop
