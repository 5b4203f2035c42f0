#pragma once
// A read-only collection of one element, for passing a single object where a collection is
// expected. It may be emptied (remove, clear) but never grown.
#include <utility>

#include "common/log.h"

template <class G>
class SingletonCollection {
 public:
  using value_type = G;
  using const_iterator = const G*;

  explicit SingletonCollection(G element) : element_(std::move(element)) {}

  bool add(const G&) {
    HLOG_WARNING("Cannot add to SingletonCollection");
    return false;
  }

  // Identity of the handle: an equal but different object is not contained.
  bool contains(const G& item) const { return held_ && item == element_; }

  bool remove(const G& item) {
    if (!held_ || !(item == element_)) return false;
    clear();
    return true;
  }

  void clear() {
    element_ = G{};
    held_ = false;
  }

  int size() const { return held_ ? 1 : 0; }
  bool is_empty() const { return !held_; }
  bool is_read_only() const { return false; }

  const_iterator begin() const { return &element_; }
  const_iterator end() const { return held_ ? &element_ + 1 : &element_; }

  template <class Fn>
  bool foreach (Fn fn) const {
    return held_ ? fn(element_) : true;
  }

 private:
  G element_;
  bool held_ = true;
};
