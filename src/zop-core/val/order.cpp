/*
 * Compares two values of any kind, and builds the search for extremes and the sorting of object
 * entries on that. The rank of each value decides first, and a function for the shared rank
 * settles the rest. Lists and objects call `compare_values` on their contents, so the recursion
 * runs under `with_stack`. Numbers are compared exactly when both are integers, whatever their
 * size, and as doubles otherwise.
 */
#include "zop-core/val/order.h"

#include <algorithm>
#include <string>

#include "platform/ascii.h"
#include "platform/stack.h"
#include "zop-core/val/items.h"
#include "zop-core/val/scalar.h"

namespace zop {
namespace {

/// An integer of any size.
struct IntegerText {
  // False for zero, so that "-0" and "0" compare as equal.
  bool negative;
  std::string digits;  ///< without leading zeros, so empty for 0
};

std::optional<IntegerText> parse_integer_text(std::string_view text) {
  const bool minus = text.starts_with('-');
  if (minus || text.starts_with('+')) text.remove_prefix(1);
  // A lone sign, a fraction or an exponent gives none, which sends the comparison to doubles.
  if (text.empty() || !std::ranges::all_of(text, is_digit)) return std::nullopt;
  // For text of zeros alone the search finds nothing, and the minimum then removes all of it:
  // "007" leaves "7", "000" leaves nothing.
  text.remove_prefix(std::min(text.find_first_not_of('0'), text.size()));
  return IntegerText{.negative = minus && !text.empty(), .digits = std::string(text)};
}

/// None for a double, and for a big number that is not written as an integer.
std::optional<IntegerText> integer_text(const Value& number) {
  if (number.is_bignum()) return parse_integer_text(number.text());
  if (number.is_f64()) return std::nullopt;
  const bool is_signed = number.number_kind() == NumberKind::Signed;
  return parse_integer_text(is_signed ? std::to_string(number.i64()) : std::to_string(number.u64()));
}

Ordering compare_integer_texts(const IntegerText& left, const IntegerText& right) {
  // The sides are swapped because the negative number is the lesser, while true is greater than
  // false.
  if (left.negative != right.negative) return right.negative <=> left.negative;
  // More digits mean a greater magnitude, which holds because leading zeros are gone. For -12 and
  // -5 the magnitudes compare as greater, and the sign turns that into less.
  Ordering magnitudes = left.digits.size() <=> right.digits.size();
  if (magnitudes == 0) magnitudes = left.digits <=> right.digits;
  return left.negative ? 0 <=> magnitudes : magnitudes;
}

[[gnu::noinline]] Ordering compare_with_bignum(const Value& left, const Value& right) {
  const std::optional<IntegerText> left_text = integer_text(left);
  const std::optional<IntegerText> right_text = integer_text(right);
  if (left_text && right_text) return compare_integer_texts(*left_text, *right_text);
  // One side that is not an integer is enough to round both. A big number 9007199254740993 thus
  // equals the double 9007199254740992, but is greater than the integer 9007199254740992.
  return compare_doubles(number_as_f64(left), number_as_f64(right));
}

Ordering compare_numbers(const Value& left, const Value& right) {
  if (left.is_bignum() || right.is_bignum()) return compare_with_bignum(left, right);
  // The 128-bit values let a signed and an unsigned integer meet without wrapping, so -1 is less
  // than the largest unsigned one.
  if (is_integer(left) && is_integer(right)) return integer_value(left) <=> integer_value(right);
  return compare_doubles(left.to_double(), right.to_double());
}

Ordering compare_lists(const Value& left, const Value& right) {
  // Two plain arrays are read in place. If either side is a typed array, items are fetched through
  // `list_item`, so both forms compare by content.
  const bool plain = left.is_array() && right.is_array();
  const size_t common = std::min(list_length(left), list_length(right));
  for (size_t i = 0; i < common; ++i) {
    const Ordering order = plain ? compare_values(left.array()[i], right.array()[i])
                                 : compare_values(list_item(left, i), list_item(right, i));
    if (order != 0) return order;
  }
  // When one list begins with the whole of the other, the shorter is less: [1, 2] comes before [1,
  // 2, 0].
  return list_length(left) <=> list_length(right);
}

/// All the keys decide before any of the values.
Ordering compare_objects(const ObjectMap& left_object, const ObjectMap& right_object) {
  // Sorting first makes the order of insertion irrelevant.
  const std::vector<const Entry*> left = sorted_entries(left_object);
  const std::vector<const Entry*> right = sorted_entries(right_object);
  const auto compare_by = [&](auto compare) -> Ordering {
    return std::lexicographical_compare_three_way(left.begin(), left.end(), right.begin(), right.end(), compare);
  };
  // {"a": 1, "b": 0} is greater than {"a": 2}, as its keys go on after "a" and the values are not
  // looked at.
  const Ordering keys = compare_by([](const Entry* a, const Entry* b) { return a->key <=> b->key; });
  if (keys != 0) return keys;
  // The keys are equal here, so entries pair up one to one.
  return compare_by([](const Entry* a, const Entry* b) { return compare_values(a->value, b->value); });
}

Ordering compare_extensions(const Extension& left, const Extension& right) {
  // Types are ordered as unsigned numbers, and the data matters just between values of one type.
  if (left.type != right.type) return static_cast<uint64_t>(left.type) <=> static_cast<uint64_t>(right.type);
  return left.data.text() <=> right.data.text();
}

}  // namespace

Rank order_rank(const Value& value) {
  switch (value.kind()) {
    case ValueKind::Null: return Rank::Null;
    case ValueKind::Boolean: return value.boolean() ? Rank::True : Rank::False;
    case ValueKind::Number:
    case ValueKind::Bignum: return Rank::Number;
    case ValueKind::String: return Rank::String;
    case ValueKind::Array:
    case ValueKind::NdArray: return Rank::Array;
    case ValueKind::Object: return Rank::Object;
    case ValueKind::Extension: return Rank::Extension;
  }
  // A new `ValueKind` needs a case above, since reaching this point is undefined behaviour.
  std::unreachable();
}

Ordering compare_any_values(const Value& left, const Value& right) {
  const Rank rank = order_rank(left);
  if (const Rank right_rank = order_rank(right); rank != right_rank) return rank <=> right_rank;
  switch (rank) {
    case Rank::Number: return compare_numbers(left, right);
    case Rank::String: return left.string() <=> right.string();
    case Rank::Array: return with_stack([&] { return compare_lists(left, right); });
    case Rank::Object: return with_stack([&] { return compare_objects(left.object(), right.object()); });
    case Rank::Extension: return compare_extensions(left.extension(), right.extension());
    // Null, false and true have a rank each, so equal ranks already mean equal values.
    default: return Ordering::equivalent;
  }
}

size_t extreme_position(std::span<const Value> values, Extreme extreme) {
  size_t best = 0;
  for (size_t i = 1; i < values.size(); ++i) {
    // For the least, a value must be strictly less to replace the best, so the first of equals
    // stays. For the greatest, not being less is enough, so the last one wins: two equal values
    // give 0 and 1.
    if ((compare_values(values[i], values[best]) < 0) == (extreme == Extreme::Least)) best = i;
  }
  return best;
}

std::vector<const Entry*> sorted_entries(const ObjectMap& object) {
  // The pointers refer to entries of `object`, so the result must not outlive it or be used after
  // its entries move.
  std::vector<const Entry*> entries(object.size());
  std::ranges::transform(object, entries.begin(), [](const Entry& entry) { return &entry; });
  // The address breaks ties, which makes the sort stable without the buffer that `stable_sort` allocates.
  std::ranges::sort(entries, [](const Entry* a, const Entry* b) {
    const auto order = a->key <=> b->key;
    return order != 0 ? order < 0 : a < b;
  });
  return entries;
}

}  // namespace zop
