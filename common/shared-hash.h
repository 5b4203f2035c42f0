#pragma once
// Hash and equality adaptors for std::shared_ptr keys. Value types (identifiers, Message-IDs, paths)
// compare by what they hold; objects (emails, conversations, accounts) by identity, which is what
// std::hash<std::shared_ptr> already does, so only the value forms live here.
#include <functional>
#include <memory>

namespace Halcyra {

template <class T>
struct ValueHash {
  using is_transparent = void;
  size_t operator()(const std::shared_ptr<T>& p) const { return p ? std::hash<T>{}(*p) : 0; }
  size_t operator()(const T& v) const { return std::hash<T>{}(v); }
};

template <class T>
struct ValueEqual {
  using is_transparent = void;
  bool operator()(const std::shared_ptr<T>& a, const std::shared_ptr<T>& b) const {
    if (!a || !b) return a == b;
    return *a == *b;
  }
  bool operator()(const std::shared_ptr<T>& a, const T& b) const { return a && *a == b; }
  bool operator()(const T& a, const std::shared_ptr<T>& b) const { return b && a == *b; }
};

template <class T>
struct ValueLess {
  bool operator()(const std::shared_ptr<T>& a, const std::shared_ptr<T>& b) const {
    if (!a || !b) return !a && b;
    return *a < *b;
  }
};

}  // namespace Halcyra
