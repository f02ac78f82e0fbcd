/*
 * Answers questions about length, keys and containment by the kind of the value. Typed arrays are
 * treated as lists throughout. Containment recurses through items and members until it reaches
 * strings, which are searched, or other values, which are compared. Only contains_entry checks
 * ranks, and only for the outermost pair.
 */
#include "zop-core/val/inspect.h"

#include <algorithm>
#include <cmath>

#include "platform/stack.h"
#include "zop-core/val/describe.h"
#include "zop-core/val/items.h"
#include "zop-core/val/order.h"
#include "zop-core/val/scalar.h"
#include "zop-core/val/text.h"

namespace zop {
namespace {

// One item may satisfy several wanted ones, so [1] contains [1,1], and an empty part is contained
// in any list. Each wanted item may be tried against the whole list, so the cost grows with the
// product of the lengths.
bool contains_items(const Array& whole, const Array& part) {
  return std::ranges::all_of(part, [&](const Value& wanted) {
    return std::ranges::any_of(whole, [&](const Value& item) { return contains_value(item, wanted); });
  });
}

// Keys must match exactly, but their values need only be contained: {"a":"foobar"} contains
// {"a":"foo"}.
bool contains_members(const ObjectMap& whole, const ObjectMap& part) {
  return std::ranges::all_of(part, [&](const Entry& wanted) {
    const Value* member = whole.get(wanted.key);
    return member && contains_value(*member, wanted.value);
  });
}

}  // namespace

EvalResult<Value> length_of(const Value& value) {
  switch (value.kind()) {
    case ValueKind::Null: return count_value(0);
    case ValueKind::Boolean: return value_error(value, "has no length");
    case ValueKind::Number:
    // The magnitude is taken as a double, so a big number may lose digits.
    case ValueKind::Bignum: return Value::from_f64(std::abs(number_as_f64(value)));
    case ValueKind::String: return count_value(character_count(value.string()));
    case ValueKind::Array:
    case ValueKind::NdArray: return count_value(list_length(value));
    case ValueKind::Object: return count_value(value.object().size());
    case ValueKind::Extension: return count_value(value.extension().data.size());
  }
  std::unreachable();
}

EvalResult<Value> keys_of(const Value& value, KeyOrder order) {
  if (!is_list(value) && !value.is_object()) return value_error(value, "has no keys");
  const size_t count = value.is_object() ? value.object().size() : list_length(value);
  Array keys;
  keys.reserve_extra(count);
  if (is_list(value)) {
    for (size_t i = 0; i < count; ++i) keys.push_back(count_value(i));
  } else if (order == KeyOrder::Sorted) {
    for (const Entry* entry : sorted_entries(value.object())) keys.push_back(entry->key);
  } else {
    for (const Entry& entry : value.object()) keys.push_back(entry.key);
  }
  return keys;
}

EvalResult<bool> has_key(const Value& container, const Value& key) {
  if (container.is_object() && key.is_string()) return container.object().get(key.text()) != nullptr;
  if (is_list(container) && is_numeric(key)) {
    const double position = number_as_f64(key);
    // Unlike indexing, this does not count from the end, so -1 is no key. A fraction is accepted
    // within the range: 1.5 is a key of a list of two, just as indexing would read item 1. NaN is
    // no key.
    return position >= 0 && position < static_cast<double>(list_length(container));
  }
  return eval_error("Cannot check whether {} has a {} key", language_type_name(container), language_type_name(key));
}

bool contains_value(const Value& whole, const Value& part) {
  if (whole.is_string() && part.is_string()) return find_bytes(whole.text(), part.text()) != std::string_view::npos;
  if (is_list(whole) && is_list(part)) {
    // Each level of nesting passes through with_stack again. Typed arrays are expanded into plain
    // items first, so both kinds of list can be compared with each other.
    return with_stack([&] { return contains_items(list_items(whole), list_items(part)); });
  }
  if (whole.is_object() && part.is_object()) {
    return with_stack([&] { return contains_members(whole.object(), part.object()); });
  }
  return values_equal(whole, part);
}

EvalResult<bool> contains_entry(const Value& whole, const Value& part) {
  // Nested values of different ranks do not raise this error; contains_value just compares them.
  if (order_rank(whole) != order_rank(part)) return pair_error(whole, part, "cannot have their containment checked");
  return contains_value(whole, part);
}

}  // namespace zop
