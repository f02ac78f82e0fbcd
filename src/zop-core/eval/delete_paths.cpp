// Deletion goes down all paths together. In each container it first deletes below the children that stay, then removes
// the others in one sweep.
#include <algorithm>
#include <vector>

#include "zop-core/eval/depth_guard.h"
#include "zop-core/eval/paths.h"
#include "zop-core/val/describe.h"
#include "zop-core/val/index.h"
#include "zop-core/val/items.h"
#include "zop-core/val/merge_sort.h"
#include "zop-core/val/nd_build.h"
#include "zop-core/val/order.h"
#include "zop-core/val/scalar.h"

namespace zop {
namespace {

using Paths = std::vector<Path>;

EvalResult<void> delete_in(Value& container, Paths paths);

/// The paths that start with one key.
struct Group {
  const Value* key;
  Paths rests;  ///< what follows the key in each; none when the child itself is to go
};

/// Groups paths, none of them empty, in the order of their first keys.
std::vector<Group> group_by_first_key(Paths paths) {
  merge_sort(std::span(paths), [](Path a, Path b) { return compare_values(a.front(), b.front()) < 0; });
  std::vector<Group> groups;
  for (const Path path : paths) {
    if (groups.empty() || !values_equal(*groups.back().key, path.front())) {
      groups.push_back({&path.front()});
    } else if (groups.back().rests.empty()) {
      continue;
    }
    if (path.size() == 1) {
      groups.back().rests.clear();
    } else {
      groups.back().rests.push_back(path.subspan(1));
    }
  }
  return groups;
}

/// Deletes below `container[key]` by the general means, which also give the errors for keys that do not fit.
EvalResult<void> delete_below(Value& container, const Value& key, Paths rests) {
  const Path step(&key, 1);
  if (Value* slot = find_path_slot(container, step)) return delete_in(*slot, std::move(rests));
  Value child = TRY(index_value(container, key));
  if (child.is_null()) return {};
  TRY(delete_in(child, std::move(rests)));
  return set_path_value(container, step, std::move(child));
}

/// Turns negative positions, slices and the paths through slices into positions in the list as it is, before anything
/// is removed from it.
class ListDeletion {
 public:
  explicit ListDeletion(Value& list) : list_(list), length_(list_length(list)) {}

  EvalResult<void> run(std::vector<Group> groups) {
    TRY(resolve(std::move(groups), {0, length_}));
    if (below_.empty() && removed_.empty() && !refusal_) return {};

    const Value like = list_.is_ndarray() ? list_ : Array();
    Array items = list_items(std::move(list_));
    TRY(delete_below_items(items.mutable_items()));
    if (refusal_) return std::unexpected(*refusal_);
    remove_marked(items);
    list_ = rebuild_container(like, std::move(items));
    return {};
  }

 private:
  struct Below {
    size_t position;
    Path rest;
  };

  /// `window` is the part of the list that the keys refer to.
  EvalResult<void> resolve(std::vector<Group> groups, SliceRange window) {
    for (Group& group : groups) {
      if (group.rests.empty()) {
        // A key that cannot be removed is reported after the errors further down.
        if (EvalResult<void> marked = mark(*group.key, window); !marked && !refusal_) refusal_ = marked.error();
      } else if (group.key->is_object()) {
        const SliceRange slice = TRY(slice_of(window, *group.key));
        TRY(with_depth_guard([&] { return resolve(group_by_first_key(std::move(group.rests)), slice); }));
      } else if (!is_numeric(*group.key)) {
        return cannot_index(list_, *group.key);
      } else if (const std::optional<size_t> position = item_position(number_as_f64(*group.key), window.size())) {
        for (const Path rest : group.rests) below_.push_back({window.from + *position, rest});
      }
    }
    return {};
  }

  static EvalResult<SliceRange> slice_of(SliceRange window, const Value& key) {
    const SliceRange range = TRY(slice_range(window.size(), key.object()));
    return SliceRange{window.from + range.from, window.from + range.to};
  }

  EvalResult<void> mark(const Value& key, SliceRange window) {
    if (key.is_object()) {
      const SliceRange slice = TRY(slice_of(window, key));
      if (slice.size() > 0) removed_.push_back(slice);
    } else if (!is_numeric(key)) {
      return eval_error("Cannot delete {} element of array", language_type_name(key));
    } else if (const std::optional<size_t> position = item_position(number_as_f64(key), window.size())) {
      removed_.push_back({window.from + *position, window.from + *position + 1});
    }
    return {};
  }

  /// Moves the items that stay over those that go: only the items after the first that goes move.
  void remove_marked(Array& items) const {
    if (removed_.empty()) return;
    std::vector<SliceRange> ranges = removed_;
    std::ranges::sort(ranges, {}, &SliceRange::from);
    const std::span<Value> all = items.mutable_items();
    size_t kept = ranges.front().from;
    size_t next = kept;  // the first item that is not known to go
    const auto keep_up_to = [&](size_t end) {
      if (end <= next) return;
      std::move(all.begin() + static_cast<ptrdiff_t>(next), all.begin() + static_cast<ptrdiff_t>(end),
                all.begin() + static_cast<ptrdiff_t>(kept));
      kept += end - next;
    };
    for (const SliceRange range : ranges) {
      keep_up_to(range.from);
      next = std::max(next, range.to);
    }
    keep_up_to(all.size());
    items.resize(kept);
  }

  EvalResult<void> delete_below_items(std::span<Value> items) {
    merge_sort(std::span(below_), [](const Below& a, const Below& b) { return a.position < b.position; });
    for (auto next = below_.begin(); next != below_.end();) {
      const size_t position = next->position;
      Paths rests;
      for (; next != below_.end() && next->position == position; ++next) rests.push_back(next->rest);
      TRY(delete_in(items[position], std::move(rests)));
    }
    return {};
  }

  Value& list_;
  size_t length_;
  std::vector<SliceRange> removed_;  ///< may overlap
  std::vector<Below> below_;
  std::optional<EvalError> refusal_;
};

/// Removes every member that has one of `names`, which are sorted.
void remove_members(ObjectMap& object, std::span<const std::string_view> names) {
  // A few keys are looked up, which leaves the index of a large object as it is; many are found in one sweep.
  constexpr size_t MAX_NAMES_LOOKED_UP = 8;
  if (names.size() <= MAX_NAMES_LOOKED_UP) {
    for (const std::string_view name : names) object.erase_key(name);
    return;
  }
  std::vector<size_t> positions;
  for (size_t i = 0; i < object.size(); ++i) {
    if (std::ranges::binary_search(names, object[i].key.view())) positions.push_back(i);
  }
  object.erase(positions);
}

EvalResult<void> delete_in_non_list(Value& container, std::vector<Group> groups) {
  std::vector<const Value*> keys;
  for (Group& group : groups) {
    if (group.rests.empty()) {
      keys.push_back(group.key);
    } else {
      TRY(delete_below(container, *group.key, std::move(group.rests)));
    }
  }
  if (keys.empty()) return {};
  if (!container.is_object()) return eval_error("Cannot delete fields from {}", language_type_name(container));
  std::vector<std::string_view> names;
  for (const Value* key : keys) {
    if (!key->is_string()) return eval_error("Cannot delete {} field of object", language_type_name(*key));
    names.push_back(key->text());
  }
  remove_members(container.object(), names);
  return {};
}

EvalResult<void> delete_in(Value& container, Paths paths) {
  if (container.is_null()) return {};
  // Most deletions take one member out of an object, which needs no grouping.
  if (paths.size() == 1 && paths.front().size() == 1 && paths.front().front().is_string() && container.is_object()) {
    const std::string_view name = paths.front().front().text();
    remove_members(container.object(), std::span(&name, 1));
    return {};
  }
  return with_depth_guard([&] {
    std::vector<Group> groups = group_by_first_key(std::move(paths));
    return is_list(container) ? ListDeletion(container).run(std::move(groups))
                              : delete_in_non_list(container, std::move(groups));
  });
}

}  // namespace

EvalResult<Value> delete_paths(Value root, std::span<const Value> paths) {
  std::vector<Array> keys;
  keys.reserve(paths.size());
  for (const Value& path : paths) keys.push_back(TRY(path_arg_to_vec(path)));
  if (std::ranges::any_of(keys, &Array::empty)) return Value();
  TRY(delete_in(root, Paths(keys.begin(), keys.end())));
  return root;
}

}  // namespace zop
