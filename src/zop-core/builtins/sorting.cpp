// The natives that order the items of a list, by themselves or by keys that the prelude has computed for them.

#include <algorithm>
#include <bit>
#include <cmath>
#include <optional>
#include <vector>

#include "platform/arithmetic.h"
#include "platform/hash.h"
#include "zop-core/builtins/table.h"
#include "zop-core/val/describe.h"
#include "zop-core/val/items.h"
#include "zop-core/val/merge_sort.h"
#include "zop-core/val/nd_reduce.h"
#include "zop-core/val/order.h"
#include "zop-core/val/scalar.h"

namespace zop {
namespace {

constexpr std::string_view NOT_BOTH_ARRAYS = "cannot be sorted, as they are not both arrays";
constexpr std::string_view NOT_ITERABLE = "cannot be iterated over";

/// The start of a key in a form that orders as the key does, so that most comparisons need not fetch the key itself.
struct KeyPrefix {
  uint64_t bits = 0;
  Rank rank;
  uint8_t length = 0;     ///< of a string that fits in `bits`, which it fills from the top, padded with zeros
  bool complete = false;  ///< keys with equal bits and both complete order by `length` alone
};

KeyPrefix number_prefix(const Value& key) {
  const double number = number_as_f64(key);
  if (std::isnan(number)) return {.rank = Rank::Number};
  // Adding zero turns -0 into 0.
  const auto bits = std::bit_cast<uint64_t>(number + 0.0);
  return {.bits = number < 0 ? ~bits : bits | uint64_t{1} << 63,
          .rank = Rank::Number,
          .complete = key.is_f64() || (key.is_number() && std::abs(number) < MAX_EXACT_INTEGER)};
}

/// Eight bytes of the text. A text that fits is complete: where the bits of two such texts are equal, one of them is
/// the other followed by zero bytes, and the shorter comes first.
KeyPrefix string_prefix(std::string_view text) {
  uint8_t bytes[8] = {};
  copy_bytes(bytes, as_bytes(text.substr(0, sizeof bytes)));
  const bool fits = text.size() <= sizeof bytes;
  return {.bits = load_be<uint64_t>(bytes),
          .rank = Rank::String,
          .length = static_cast<uint8_t>(fits ? text.size() : 0),
          .complete = fits};
}

KeyPrefix key_prefix(const Value& key) {
  if (is_numeric(key)) return number_prefix(key);
  return key.is_string() ? string_prefix(key.text()) : KeyPrefix{.rank = order_rank(key)};
}

/// Items in the stable order of their keys.
class SortedItems {
 public:
  SortedItems(Array items, Array keys) : items_(std::move(items)), keys_(std::move(keys)) {
    order_.reserve(keys_.size());
    for (size_t i = 0; i < keys_.size(); ++i) order_.push_back({key_prefix(keys_[i]), i});
    merge_sort(std::span(order_), [this](const Slot& a, const Slot& b) { return compare(a, b) < 0; });
  }

  // The results are filled in the order of the items, which is mostly the order of their memory too: visiting them in
  // the order of their keys would miss the caches at nearly every one.

  Array all() const {
    Array sorted;
    sorted.resize(order_.size());
    const std::span<Value> slots = sorted.mutable_items();
    std::vector<size_t> rank(order_.size());
    for (size_t i = 0; i < order_.size(); ++i) rank[order_[i].position] = i;
    for (size_t i = 0; i < rank.size(); ++i) slots[rank[i]] = items_[i];
    return sorted;
  }

  /// The runs of items whose keys each equal the one before.
  Array groups() const {
    std::vector<size_t> group_of(order_.size());
    std::vector<size_t> sizes;
    for (size_t i = 0; i < order_.size(); ++i) {
      if (i == 0 || compare(order_[i - 1], order_[i]) != 0) sizes.push_back(0);
      group_of[order_[i].position] = sizes.size() - 1;
      ++sizes.back();
    }
    std::vector<Array> groups(sizes.size());
    for (size_t group = 0; group < groups.size(); ++group) groups[group].reserve_extra(sizes[group]);
    for (size_t i = 0; i < group_of.size(); ++i) groups[group_of[i]].push_back(items_[i]);
    Array result;
    result.reserve_extra(groups.size());
    for (Array& group : groups) result.push_back(std::move(group));
    return result;
  }

  /// The items whose keys do not equal that of the last one kept.
  Array distinct() const {
    Array kept;
    const Slot* last = nullptr;
    for (const Slot& slot : order_) {
      if (last && compare(slot, *last) == 0) continue;
      kept.push_back(items_[slot.position]);
      last = &slot;
    }
    return kept;
  }

 private:
  struct Slot {
    KeyPrefix prefix;
    size_t position;
  };

  Ordering compare(const Slot& a, const Slot& b) const {
    if (a.prefix.rank != b.prefix.rank) return a.prefix.rank <=> b.prefix.rank;
    if (a.prefix.bits != b.prefix.bits) return a.prefix.bits <=> b.prefix.bits;
    if (a.prefix.complete && b.prefix.complete) return a.prefix.length <=> b.prefix.length;
    return compare_values(keys_[a.position], keys_[b.position]);
  }

  Array items_;
  Array keys_;
  std::vector<Slot> order_;
};

/// Numbers the distinct texts among some keys in the order in which each first comes, by an open-addressed table.
class TextNumbers {
 public:
  explicit TextNumbers(const Array& keys) : keys_(keys), slots_(64) {}

  size_t count() const { return firsts_.size(); }
  /// Where the text with this number first stands.
  size_t first(size_t number) const { return firsts_[number]; }

  /// The number of the text at `position`.
  uint32_t number(size_t position) {
    const std::string_view text = keys_[position].text();
    const uint64_t hash = keyed_hash(text);
    size_t slot = hash & (slots_.size() - 1);
    for (; slots_[slot] != 0; slot = (slot + 1) & (slots_.size() - 1)) {
      const uint32_t number = slots_[slot] - 1;
      if (hashes_[number] == hash && keys_[firsts_[number]].text() == text) return number;
    }
    firsts_.push_back(static_cast<uint32_t>(position));
    hashes_.push_back(hash);
    slots_[slot] = static_cast<uint32_t>(firsts_.size());
    if (2 * firsts_.size() > slots_.size()) grow();
    return static_cast<uint32_t>(firsts_.size() - 1);
  }

 private:
  void grow() {
    slots_.assign(2 * slots_.size(), 0);
    for (size_t number = 0; number < hashes_.size(); ++number) {
      size_t slot = hashes_[number] & (slots_.size() - 1);
      while (slots_[slot] != 0) slot = (slot + 1) & (slots_.size() - 1);
      slots_[slot] = static_cast<uint32_t>(number + 1);
    }
  }

  const Array& keys_;
  std::vector<uint32_t> firsts_;
  std::vector<uint64_t> hashes_;
  std::vector<uint32_t> slots_;  ///< a number plus one, or 0 when free
};

/// Groups items whose keys are all texts, which are equal where their bytes are. A table finds the group of each key,
/// and only the distinct keys are sorted, so that the many items of a few groups cost one look each. The groups, and
/// the items in each, come out as sorting all of them would give them. Where most keys differ, that is cheaper, and
/// this gives up after a sample.
std::optional<Array> group_texts(const Array& items, const Array& keys) {
  constexpr size_t SAMPLE = 1024;
  if (keys.size() >= UINT32_MAX || !std::ranges::all_of(keys, [](const Value& key) { return key.is_string(); }))
    return std::nullopt;
  TextNumbers texts(keys);
  std::vector<uint32_t> group_of(keys.size());
  for (size_t i = 0; i < keys.size(); ++i) {
    if (i == SAMPLE && 2 * texts.count() > SAMPLE) return std::nullopt;
    group_of[i] = texts.number(i);
  }

  Array numbers;
  Array distinct;
  for (size_t number = 0; number < texts.count(); ++number) {
    numbers.push_back(Value::from_u64(number));
    distinct.push_back(keys[texts.first(number)]);
  }
  const Array order = SortedItems(std::move(numbers), std::move(distinct)).all();
  std::vector<size_t> rank(order.size());
  for (size_t i = 0; i < order.size(); ++i) rank[order[i].u64()] = i;
  std::vector<size_t> sizes(order.size());
  for (const uint32_t group : group_of) ++sizes[rank[group]];
  std::vector<Array> groups(order.size());
  for (size_t i = 0; i < groups.size(); ++i) groups[i].reserve_extra(sizes[i]);
  for (size_t i = 0; i < group_of.size(); ++i) groups[rank[group_of[i]]].push_back(items[i]);
  Array result;
  result.reserve_extra(groups.size());
  for (Array& group : groups) result.push_back(std::move(group));
  return result;
}

SortedItems sorted_by_themselves(Value list) {
  const Array items = list_items(std::move(list));
  return {items, items};
}

EvalResult<Value> sort(Value input) {
  if (!is_list(input)) return value_error(input, "cannot be sorted, as it is not an array");
  return sorted_by_themselves(std::move(input)).all();
}

EvalResult<Value> unique(Value input) {
  if (is_list(input)) return sorted_by_themselves(std::move(input)).distinct();
  if (!input.is_object()) return cannot_iterate(input);
  // The error that `unique_by(.)` gives.
  Array keys;
  for (const Entry& entry : input.object()) keys.push_back(Array{entry.value});
  return pair_error(input, keys, NOT_BOTH_ARRAYS);
}

template <Extreme EXTREME>
EvalResult<Value> extreme(Value input) {
  if (input.is_ndarray()) return nd_min_max(input.ndarray(), EXTREME);
  if (!input.is_array()) return pair_error(input, input, NOT_ITERABLE);
  return input.array().empty() ? Value() : input.array()[extreme_position(input.array(), EXTREME)];
}

/// The call's argument: one key for each item of `input`.
EvalResult<Array> by_impl_keys(const NativeCall& call, const Value& input, std::string_view complaint) {
  ValueList outputs = TRY(call.values(0, input));
  Value list = outputs.empty() ? Value() : std::move(outputs[0]);
  if (!is_list(input)) return pair_error(input, list, complaint);
  if (!is_list(list)) return eval_error("internal: _by_impl keys");
  if (list_length(list) != list_length(input)) return eval_error("internal: _by_impl key count");

  // Nearly always each key is an array of one value, and those values order the same way.
  Array keys = list_items(std::move(list));
  if (std::ranges::all_of(keys, [](const Value& key) { return key.is_array() && key.array().size() == 1; })) {
    for (Value& key : keys.mutable_items()) key = key.array().front();
  }
  return keys;
}

template <Array (SortedItems::*FINISH)() const>
EvalResult<Value> sort_by_keys(const NativeCall& call, Value input) {
  Array keys = TRY(by_impl_keys(call, input, NOT_BOTH_ARRAYS));
  const SortedItems sorted(list_items(std::move(input)), std::move(keys));
  return (sorted.*FINISH)();
}

EvalResult<Value> group_by_keys(const NativeCall& call, Value input) {
  Array keys = TRY(by_impl_keys(call, input, NOT_BOTH_ARRAYS));
  Array items = list_items(std::move(input));
  if (std::optional<Array> groups = group_texts(items, keys)) return *std::move(groups);
  return SortedItems(std::move(items), std::move(keys)).groups();
}

template <Extreme EXTREME>
EvalResult<Value> extreme_by_keys(const NativeCall& call, Value input) {
  const Array keys = TRY(by_impl_keys(call, input, NOT_ITERABLE));
  return keys.empty() ? Value() : list_item(input, extreme_position(keys, EXTREME));
}

}  // namespace

NativeTable sorting_natives() {
  static constexpr Native TABLE[] = {
      {"sort", sort},
      {"unique", unique},
      {"min", extreme<Extreme::Least>},
      {"max", extreme<Extreme::Greatest>},
      {"_sort_by_impl", 1, sort_by_keys<&SortedItems::all>},
      {"_group_by_impl", 1, group_by_keys},
      {"_min_by_impl", 1, extreme_by_keys<Extreme::Least>},
      {"_max_by_impl", 1, extreme_by_keys<Extreme::Greatest>},
  };
  return TABLE;
}

}  // namespace zop
