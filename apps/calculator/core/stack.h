#pragma once
// The evaluator's stack. Popping or peeking an empty stack gives an empty value, and an empty value
// can itself be pushed: the evaluator relies on both for operands that are missing.
#include <utility>
#include <vector>

namespace Halcyra::Calculator::Core {

template <class T>
class Stack {
 public:
  void push(T item) { items_.push_back(std::move(item)); }
  T pop() {
    if (items_.empty()) return T{};
    T top = std::move(items_.back());
    items_.pop_back();
    return top;
  }
  T peek() const { return items_.empty() ? T{} : items_.back(); }
  bool empty() const { return items_.empty(); }
  bool is_length(size_t n) const { return items_.size() == n; }
  size_t get_length() const { return items_.size(); }

 private:
  std::vector<T> items_;
};

}  // namespace Halcyra::Calculator::Core
