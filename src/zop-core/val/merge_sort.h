// A stable sort that, unlike the standard ones, stays within bounds and keeps every item whatever `less` answers.
#pragma once

#include <algorithm>
#include <span>
#include <vector>

namespace zop {
namespace merge_sort_detail {

template <class T, class Less>
void insertion_sort(std::span<T> items, Less& less) {
  // Equal neighbours count as in order, so they are not swapped and the sort stays stable.
  for (size_t i = 1; i < items.size(); ++i) {
    if (!less(items[i], items[i - 1])) continue;
    T item = std::move(items[i]);
    size_t hole = i;
    // The first move needs no test, as `less` has just asked for it. The check of `hole` comes
    // before the next call, so no answer from `less` can lead below the first item.
    do {
      items[hole] = std::move(items[hole - 1]);
    } while (--hole > 0 && less(item, items[hole - 1]));
    items[hole] = std::move(item);
  }
}

template <class T, class Less>
void sort(std::span<T> items, std::vector<T>& scratch, Less& less) {
  constexpr size_t MAX_INSERTION_RUN = 12;
  if (items.size() <= MAX_INSERTION_RUN) return insertion_sort(items, less);
  const size_t middle = items.size() / 2;
  sort(items.first(middle), scratch, less);
  sort(items.subspan(middle), scratch, less);
  // Halves that already join in order need no merge.
  if (!less(items[middle], items[middle - 1])) return;

  auto out = items.begin();
  auto right = out + middle;
  // Moving the left half out leaves a gap of as many items as `left` still holds, so `out` cannot
  // overtake `right`.
  scratch.assign(std::move_iterator(out), std::move_iterator(right));
  auto left = scratch.begin();
  while (left != scratch.end() && right != items.end()) *out++ = std::move(less(*right, *left) ? *right++ : *left++);
  // Right items left over are already in place.
  std::move(left, scratch.end(), out);
}

}  // namespace merge_sort_detail

template <class T, class Less>
void merge_sort(std::span<T> items, Less less) {
  std::vector<T> scratch;
  merge_sort_detail::sort(items, scratch, less);
}

}  // namespace zop
