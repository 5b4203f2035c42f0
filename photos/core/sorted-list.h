#pragma once
// An ordered container under the collections, job batches and timed queues. With a comparator it
// stays in comparator order: single items go in by binary search, several at once by one stable merge
// pass. Without a comparator it is a plain list in insertion order. No locking: its owner serialises
// access.
//
// Items are handles (shared pointers, file references); "the very item" means the same handle, which
// for pointer-like items is identity.
#include <algorithm>
#include <cstdint>
#include <functional>
#include <iterator>
#include <unordered_set>
#include <utility>
#include <vector>

#include "photos/core/detail/check.h"

template <class T>
class SortedList {
 public:
  // Negative when the first sorts before the second, zero when equal, positive when after.
  using Comparator = std::function<int64_t(const T&, const T&)>;
  // Called with the list item first and the search item second.
  using EqualFunc = std::function<bool(const T&, const T&)>;
  using const_iterator = typename std::vector<T>::const_iterator;

  explicit SortedList(Comparator cmp = nullptr) : cmp_(std::move(cmp)) {}

  bool add(const T& item) {
    if (cmp_)
      list_.insert(list_.begin() + get_sorted_insert_pos(item), item);
    else
      list_.push_back(item);
    return true;
  }

  // Any range of items; two or more are merged in one pass, never inserted one by one.
  template <class Range>
  bool add_all(const Range& items) {
    std::vector<T> copy(std::begin(items), std::end(items));
    return add_list(copy);
  }

  bool add_list(const std::vector<T>& items) {
    if (items.empty()) return false;
    if (!cmp_)
      list_.insert(list_.end(), items.begin(), items.end());
    else if (items.size() == 1)
      add(items.front());
    else
      merge_sort(&items);
    return true;
  }

  // Removes the first item equal to `item` (a linear scan).
  bool remove(const T& item) {
    auto it = std::find(list_.begin(), list_.end(), item);
    if (it == list_.end()) return false;
    list_.erase(it);
    return true;
  }

  // Removes every item the predicate accepts in one pass, keeping the order of the rest; answers how
  // many went. Bulk removals go through here so that they stay linear in the size of the list.
  template <class Pred>
  size_t remove_if(Pred pred) {
    auto first = std::remove_if(list_.begin(), list_.end(), pred);
    size_t removed = static_cast<size_t>(list_.end() - first);
    list_.erase(first, list_.end());
    return removed;
  }

  template <class Range>
  bool remove_all(const Range& items) {
    std::unordered_set<T> doomed(std::begin(items), std::end(items));
    return remove_if([&](const T& x) { return doomed.count(x) > 0; }) > 0;
  }

  template <class Range>
  bool retain_all(const Range& items) {
    std::unordered_set<T> kept(std::begin(items), std::end(items));
    return remove_if([&](const T& x) { return kept.count(x) == 0; }) > 0;
  }

  bool contains(const T& item) const { return std::find(list_.begin(), list_.end(), item) != list_.end(); }

  template <class Range>
  bool contains_all(const Range& items) const {
    for (const auto& x : items)
      if (!contains(x)) return false;
    return true;
  }

  void clear() { list_.clear(); }

  int get_count() const { return static_cast<int>(list_.size()); }
  int get_size() const { return get_count(); }
  bool is_empty() const { return list_.empty(); }
  bool is_read_only() const { return false; }

  const T& get_at(int index) const { return list_.at(static_cast<size_t>(index)); }

  T remove_at(int index) {
    auto it = list_.begin() + index;
    T item = std::move(*it);
    list_.erase(it);
    return item;
  }

  // Moves the item out and leaves an empty slot in its place, so no other item shifts. The owner must
  // sweep empty slots away (remove_if) before the list is searched or ordered again.
  T release_at(int index) {
    T item = std::move(list_[static_cast<size_t>(index)]);
    list_[static_cast<size_t>(index)] = T{};
    return item;
  }

  // With a comparator, a binary search; without one, a linear scan for the very item.
  int index_of(const T& item) const {
    if (cmp_) return binary_search(item, nullptr);
    for (size_t i = 0; i < list_.size(); ++i)
      if (list_[i] == item) return static_cast<int>(i);
    return -1;
  }

  int locate(const T& search, bool force_linear, const EqualFunc& equal) const {
    if (cmp_ && !force_linear) return binary_search(search, equal);
    for (size_t i = 0; i < list_.size(); ++i)
      if (equal(list_[i], search)) return static_cast<int>(i);
    return -1;
  }

  void resort(Comparator cmp) {
    cmp_ = std::move(cmp);
    merge_sort(nullptr);
  }

  // Moves one item whose sort key changed; answers whether it moved.
  bool resort_item(const T& item) {
    int index = -1;
    for (size_t i = 0; i < list_.size(); ++i)
      if (list_[i] == item) {
        index = static_cast<int>(i);
        break;
      }
    CORE_ASSERT(index >= 0);
    return resort_at(index);
  }

  // The same for the item at a known index, for owners that keep an index of positions. Answers
  // whether it moved (the last item can "move" onto its own place) and where it is now.
  bool resort_at(int index, int* final_index = nullptr) {
    if (final_index) *final_index = index;
    // Without an order there is no place to move to.
    if (!cmp_) return false;
    const T item = list_[static_cast<size_t>(index)];
    int new_index = get_sorted_insert_pos(item);
    if (new_index == index) return false;
    // Inserting at new_index and then dropping the old entry is one rotation of the span between.
    if (index < new_index) {
      std::rotate(list_.begin() + index, list_.begin() + index + 1, list_.begin() + new_index);
      if (final_index) *final_index = new_index - 1;
    } else {
      std::rotate(list_.begin() + new_index, list_.begin() + index, list_.begin() + index + 1);
      if (final_index) *final_index = new_index;
    }
    return true;
  }

  const std::vector<T>& get_read_only_view_as_list() const { return list_; }
  const std::vector<T>& get_read_only_view() const { return list_; }

  // Same items in the same order (not re-sorted) with the same comparator.
  SortedList copy() const {
    SortedList other(cmp_);
    other.list_ = list_;
    return other;
  }

  const_iterator begin() const { return list_.begin(); }
  const_iterator end() const { return list_.end(); }

  template <class Fn>
  bool foreach (Fn fn) const {
    for (const auto& x : list_)
      if (!fn(x)) return false;
    return true;
  }

  std::vector<T> to_array() const { return list_; }

 private:
  // Half-open binary search that tolerates the item already being in the list.
  int get_sorted_insert_pos(const T& item) const {
    int count = get_count();
    int low = 0;
    int high = count;
    if (high == 0) return 0;
    // Set when the item itself is last in the list and the search hit it: its place is then among
    // the others before it, or count when it belongs after all of them.
    bool item_is_last = false;
    for (;;) {
      int mid = low + (high - low) / 2;
      const T* probe = &list_[static_cast<size_t>(mid)];
      if (*probe == item) {
        if (mid >= count - 1) {
          if (mid == low) return count;
          item_is_last = true;
          high = mid;
          continue;
        }
        probe = &list_[static_cast<size_t>(mid + 1)];
      }
      int64_t result = cmp_(item, *probe);
      if (result < 0)
        high = mid;
      else if (result > 0)
        low = mid + 1;
      else
        return mid;
      if (low == high) return item_is_last && low == count - 1 ? count : low;
    }
  }

  int binary_search(const T& search, const EqualFunc& equal) const {
    int min = 0;
    int max = get_count() - 1;
    while (min <= max) {
      int mid = min + (max - min) / 2;
      const T& probe = list_[static_cast<size_t>(mid)];
      if (equal && equal(probe, search)) return mid;
      int64_t result = cmp_(probe, search);
      if (result == 0) return mid;
      if (result < 0)
        min = mid + 1;
      else
        max = mid - 1;
    }
    return -1;
  }

  bool merge_sort(const std::vector<T>* added) {
    size_t total = list_.size() + (added ? added->size() : 0);
    if (total == 0) return false;
    if (!cmp_) {
      if (added) list_.insert(list_.end(), added->begin(), added->end());
      return true;
    }
    std::vector<T> array;
    array.reserve(total);
    std::move(list_.begin(), list_.end(), std::back_inserter(array));
    if (added) array.insert(array.end(), added->begin(), added->end());
    std::vector<T> scratch(total);
    merge_sort_range(array, scratch, 0, total - 1);
    list_ = std::move(array);
    return true;
  }

  void merge_sort_range(std::vector<T>& array, std::vector<T>& scratch, size_t start, size_t end) {
    if (start == end) return;
    size_t middle = start + (end - start + 1) / 2;
    merge_sort_range(array, scratch, start, middle - 1);
    merge_sort_range(array, scratch, middle, end);
    // Runs already in order need no merge, so an ordered run appended to an ordered list costs
    // only the comparisons at the run boundaries.
    if (cmp_(array[middle - 1], array[middle]) > 0) merge(array, scratch, start, middle, end);
  }

  void merge(std::vector<T>& array, std::vector<T>& scratch, size_t start, size_t middle, size_t end) {
    size_t left = start;
    size_t right = middle;
    size_t out = start;
    // Taking the right item only when strictly greater keeps equal items in their order.
    while (left < middle && right <= end) {
      if (cmp_(array[left], array[right]) > 0)
        scratch[out++] = std::move(array[right++]);
      else
        scratch[out++] = std::move(array[left++]);
    }
    while (left < middle) scratch[out++] = std::move(array[left++]);
    while (right <= end) scratch[out++] = std::move(array[right++]);
    std::move(scratch.begin() + static_cast<std::ptrdiff_t>(start),
              scratch.begin() + static_cast<std::ptrdiff_t>(end + 1),
              array.begin() + static_cast<std::ptrdiff_t>(start));
  }

  std::vector<T> list_;
  Comparator cmp_;
};
