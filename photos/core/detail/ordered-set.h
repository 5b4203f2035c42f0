#pragma once
// A set that remembers insertion order, with constant-time add, remove and lookup. Marked sets and
// pending sets walk their members in the order they were added, so announcements come out in a
// predictable order without paying a linear scan per removal.
#include <cstddef>
#include <functional>
#include <list>
#include <unordered_map>
#include <vector>

namespace PhotosCoreDetail {

template <class T, class Hash = std::hash<T>, class Eq = std::equal_to<T>>
class OrderedSet {
 public:
  using const_iterator = typename std::list<T>::const_iterator;

  bool add(const T& item) {
    if (index_.find(item) != index_.end()) return false;
    items_.push_back(item);
    index_.emplace(item, std::prev(items_.end()));
    return true;
  }

  bool remove(const T& item) {
    auto it = index_.find(item);
    if (it == index_.end()) return false;
    items_.erase(it->second);
    index_.erase(it);
    return true;
  }

  bool contains(const T& item) const { return index_.find(item) != index_.end(); }
  size_t size() const { return items_.size(); }
  bool empty() const { return items_.empty(); }
  void clear() {
    index_.clear();
    items_.clear();
  }

  const_iterator begin() const { return items_.begin(); }
  const_iterator end() const { return items_.end(); }
  std::vector<T> to_vector() const { return std::vector<T>(items_.begin(), items_.end()); }

 private:
  std::list<T> items_;
  std::unordered_map<T, typename std::list<T>::iterator, Hash, Eq> index_;
};

}  // namespace PhotosCoreDetail
