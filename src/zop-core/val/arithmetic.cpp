/*
 * Implements the arithmetic operators on values by looking at the types of both operands. Two
 * numbers are computed as doubles; other pairs have meanings of their own, such as joining,
 * removing items, repeating, merging or splitting, and a pair without one gives an error. Addition
 * changes its left operand in place, and multiplication merges into its own copy of the left one,
 * while the rest build new values.
 */
#include "zop-core/val/arithmetic.h"

#include <algorithm>
#include <cmath>
#include <limits>
#include <unordered_map>

#include "platform/arithmetic.h"
#include "platform/hash.h"
#include "platform/stack.h"
#include "zop-core/val/describe.h"
#include "zop-core/val/items.h"
#include "zop-core/val/order.h"
#include "zop-core/val/text.h"

namespace zop {
namespace {

bool both_numeric(const Value& left, const Value& right) { return is_numeric(left) && is_numeric(right); }

/// Equal values have equal hashes. That of a container looks at little of it.
uint64_t shallow_hash(const Value& value) {
  // Adding zero turns -0 into 0.
  if (is_numeric(value)) return keyed_hash(std::bit_cast<uint64_t>(number_as_f64(value) + 0.0));
  // Only what equal values are sure to share goes into the hash: lists give their length, objects
  // their size. Collisions cost extra comparisons but no wrong answer, since `values_equal`
  // decides.
  if (value.is_string()) return keyed_hash(value.text());
  if (is_list(value)) return list_length(value);
  return value.is_object() ? value.object().size() : 0;
}

// Drops every item of `items` that equals one of `unwanted`, keeping the order and the duplicates
// of the others: [3, 1, 2, 1, 3] without [1] is [3, 2, 3].
Array without_items(const Array& items, const Array& unwanted) {
  constexpr size_t MAX_SCANNED_ITEMS = 16;
  std::unordered_multimap<uint64_t, const Value*> by_hash;
  // If either list is short, comparing each pair is cheap enough: 1000 items against 10 take at
  // most 10000 comparisons. The table is built only when both are longer than the limit.
  if (std::min(items.size(), unwanted.size()) > MAX_SCANNED_ITEMS) {
    // The table holds pointers into `unwanted`, which must stay unchanged while it is in use.
    for (const Value& item : unwanted) by_hash.emplace(shallow_hash(item), &item);
  }
  const auto is_unwanted = [&](const Value& item) {
    // An empty table means that none was built, because a built one has at least 17 entries.
    if (by_hash.empty())
      return std::ranges::any_of(unwanted, [&](const Value& other) { return values_equal(item, other); });
    const uint64_t hash = shallow_hash(item);
    // Entries with equal keys are adjacent in a multimap, so the walk can stop at the first other
    // hash.
    for (auto match = by_hash.find(hash); match != by_hash.end() && match->first == hash; ++match) {
      if (values_equal(item, *match->second)) return true;
    }
    return false;
  };
  Array kept;
  for (const Value& item : items) {
    if (!is_unwanted(item)) kept.push_back(item);
  }
  return kept;
}

EvalResult<Value> repeat_string(std::string_view text, double count) {
  // Written as a negation so that NaN ends up here too, together with negative counts, and gives
  // null.
  if (!(count >= 0)) return Value();
  if (text.empty() || count < 1) return String();
  // The size is computed as a double, so a huge or infinite count exceeds the limit below instead
  // of overflowing an integer. The count is rounded down: "ab" times 2.7 has 4 bytes.
  const double size = static_cast<double>(text.size()) * std::floor(count);
  if (size > std::numeric_limits<int32_t>::max()) return eval_error("Repeat string result too long");
  // A result within the limit that memory is short for ends the run, as running out of memory does anywhere.
  ByteBuffer repeated;
  repeated.reserve(static_cast<size_t>(size));
  repeated.append(text);
  // Each pass copies what is already there, so the length doubles until the remainder is smaller.
  // "ab" times 5 grows through 2, 4, 8 and 10 bytes; the loop ends when nothing is left to add.
  while (const size_t added = std::min(repeated.size(), static_cast<size_t>(size) - repeated.size())) {
    std::memcpy(repeated.prepare(added), repeated.data(), added);
    repeated.commit(added);
  }
  return String(repeated.text());
}

void deep_merge_objects(ObjectMap& target, const ObjectMap& source) {
  for (const auto& [key, value] : source) {
    const std::optional<size_t> position = object_find(target, key);
    if (!position) {
      object_push_entry(target, key, value);
    } else if (Value& member = target.mutable_value(*position); member.is_object() && value.is_object()) {
      // Only when both sides are objects are they merged; otherwise the source's value replaces
      // the target's. {"a": {"x": 1}} with {"a": {"y": 2}} gives {"a": {"x": 1, "y": 2}}. The
      // recursion goes as deep as both operands nest, hence `with_stack`.
      with_stack([&] { deep_merge_objects(member.object(), value.object()); });
    } else {
      member = value;
    }
  }
}

}  // namespace

// Null on either side yields the other operand. A pair that cannot be added leaves `left` as it
// was.
EvalResult<void> add_in_place(Value& left, const Value& right) {
  if (both_numeric(left, right)) {
    left = Value::from_f64(number_as_f64(left) + number_as_f64(right));
  } else if (left.is_null()) {
    left = right;
  } else if (left.is_string() && right.is_string()) {
    left.string().append(right.text());
  } else if (is_list(left) && is_list(right)) {
    // An ndarray cannot be appended to, so it is first replaced by an array of its items along the
    // first axis.
    if (left.is_ndarray()) left = nd_first_axis_items(left.ndarray());
    left.array().append(list_items(right));
  } else if (left.is_object() && right.is_object()) {
    // Walks only the outer entries; merging nested objects is left to multiplication.
    for (const auto& [key, value] : right.object()) object_insert(left.object(), key, value);
  } else if (!right.is_null()) {
    return pair_error(left, right, "cannot be added");
  }
  return {};
}

EvalResult<Value> subtract_values(const Value& left, const Value& right) {
  if (both_numeric(left, right)) return Value::from_f64(number_as_f64(left) - number_as_f64(right));
  if (is_list(left) && is_list(right)) return without_items(list_items(left), list_items(right));
  return pair_error(left, right, "cannot be subtracted");
}

// `left` is taken by value because the merge at the end writes into it and returns it.
EvalResult<Value> multiply_values(Value left, const Value& right) {
  if (both_numeric(left, right)) return Value::from_f64(number_as_f64(left) * number_as_f64(right));
  if (left.is_string() && is_numeric(right)) return repeat_string(left.text(), number_as_f64(right));
  if (is_numeric(left) && right.is_string()) return repeat_string(right.text(), number_as_f64(left));
  if (!left.is_object() || !right.is_object()) return pair_error(left, right, "cannot be multiplied");
  deep_merge_objects(left.object(), right.object());
  return left;
}

EvalResult<Value> divide_values(const Value& left, const Value& right) {
  // Dividing strings splits the left one at each occurrence of the right one.
  if (left.is_string() && right.is_string()) return split_string(left.string(), right.text());
  if (!both_numeric(left, right)) return pair_error(left, right, "cannot be divided");
  const double divisor = number_as_f64(right);
  // Negative zero compares equal to 0 and is refused as well.
  if (divisor == 0) return pair_error(left, right, "cannot be divided because the divisor is zero");
  return Value::from_f64(number_as_f64(left) / divisor);
}

EvalResult<Value> modulo_values(const Value& left, const Value& right) {
  if (!both_numeric(left, right)) return pair_error(left, right, "cannot be divided (remainder)");
  const std::optional<double> remainder = number_remainder(number_as_f64(left), number_as_f64(right));
  if (!remainder) return pair_error(left, right, "cannot be divided (remainder) because the divisor is zero");
  return Value::from_f64(*remainder);
}

EvalResult<Value> negate_value(const Value& operand) {
  if (!is_numeric(operand)) return value_error(operand, "cannot be negated");
  return Value::from_f64(-number_as_f64(operand));
}

}  // namespace zop
