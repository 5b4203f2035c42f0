#pragma once
// A lazy single-pass pipeline over one iterator. Every operation consumes that iterator, and an
// iterable derived by map, filter and the like reads through the same one, so the source must not
// be used after deriving. Derived iterables build no intermediate container.
#include <functional>
#include <list>
#include <memory>
#include <optional>
#include <set>
#include <span>
#include <type_traits>
#include <unordered_map>
#include <unordered_set>
#include <vector>

namespace Mirel {

namespace Detail {
template <class T>
struct IsOptional : std::false_type {};
template <class T>
struct IsOptional<std::optional<T>> : std::true_type {};

template <class T>
bool is_null(const T& value) {
  if constexpr (requires { value == nullptr; })
    return value == nullptr;
  else
    return false;
}
}  // namespace Detail

template <class T>
class Iterable {
 public:
  using value_type = T;
  // Yields the next element, or nothing when the source is exhausted.
  using Iterator = std::function<std::optional<T>()>;

  explicit Iterable(std::shared_ptr<Iterator> iterator) : iterator_(std::move(iterator)) {}
  explicit Iterable(Iterator next) : iterator_(std::make_shared<Iterator>(std::move(next))) {}

  // The wrapped iterator itself, not a fresh one.
  const std::shared_ptr<Iterator>& iterator() const { return iterator_; }

  template <class F>
  auto map(F fn) const {
    using U = std::decay_t<std::invoke_result_t<F&, const T&>>;
    return Iterable<U>([src = iterator_, fn]() mutable -> std::optional<U> {
      auto value = (*src)();
      if (!value) return std::nullopt;
      return fn(*value);
    });
  }

  // A running fold: the seed first, then each accumulated value; `fn` takes the element and the
  // accumulator.
  template <class A, class F>
  Iterable<A> scan(F fn, A seed) const {
    return Iterable<A>([src = iterator_, fn, acc = std::move(seed), seeded = false]() mutable -> std::optional<A> {
      if (!seeded) {
        seeded = true;
        return acc;
      }
      auto value = (*src)();
      if (!value) return std::nullopt;
      acc = fn(*value, acc);
      return acc;
    });
  }

  template <class P>
  Iterable filter(P pred) const {
    return Iterable([src = iterator_, pred]() mutable -> std::optional<T> {
      while (auto value = (*src)())
        if (pred(*value)) return value;
      return std::nullopt;
    });
  }

  // Skips `offset` elements, then yields at most `length` (-1 for no limit).
  Iterable chop(int offset, int length = -1) const {
    return Iterable([src = iterator_, skip = offset, left = length]() mutable -> std::optional<T> {
      for (; skip > 0; skip--)
        if (!(*src)()) return std::nullopt;
      if (left == 0) return std::nullopt;
      auto value = (*src)();
      if (value && left > 0) left--;
      return value;
    });
  }

  // Mapped as by map(), with null results (an empty pointer or optional) dropped.
  template <class F>
  auto map_nonnull(F fn) const {
    using R = std::decay_t<std::invoke_result_t<F&, const T&>>;
    if constexpr (Detail::IsOptional<R>::value) {
      using U = typename R::value_type;
      return Iterable<U>([src = iterator_, fn]() mutable -> std::optional<U> {
        while (auto value = (*src)())
          if (auto mapped = fn(*value)) return mapped;
        return std::nullopt;
      });
    } else {
      return Iterable<R>([src = iterator_, fn]() mutable -> std::optional<R> {
        while (auto value = (*src)()) {
          R mapped = fn(*value);
          if (mapped) return mapped;
        }
        return std::nullopt;
      });
    }
  }

  // Only the objects whose run-time type is U or derives from it; null elements are dropped.
  template <class U>
  Iterable<std::shared_ptr<U>> cast_object() const {
    return Iterable<std::shared_ptr<U>>([src = iterator_]() mutable -> std::optional<std::shared_ptr<U>> {
      while (auto value = (*src)())
        if (auto cast = std::dynamic_pointer_cast<U>(*value)) return cast;
      return std::nullopt;
    });
  }

  std::optional<T> first() const { return (*iterator_)(); }

  template <class P>
  std::optional<T> first_matching(P pred) const {
    while (auto value = (*iterator_)())
      if (pred(*value)) return value;
    return std::nullopt;
  }

  template <class P>
  bool any(P pred) const {
    return first_matching(pred).has_value();
  }

  template <class P>
  bool all(P pred) const {
    while (auto value = (*iterator_)())
      if (!pred(*value)) return false;
    return true;
  }

  template <class P>
  int count_matching(P pred) const {
    int count = 0;
    while (auto value = (*iterator_)())
      if (pred(*value)) count++;
    return count;
  }

  // Presents the iterator to code that wants begin()/end() or a stoppable for-each.
  class GeeIterable {
   public:
    explicit GeeIterable(std::shared_ptr<Iterator> iterator) : iterator_(std::move(iterator)) {}

    // Hands each remaining element to `fn` until it returns false; false when it stopped early.
    template <class F>
    bool foreach(F fn) const {
      while (auto value = (*iterator_)())
        if (!fn(*value)) return false;
      return true;
    }

    class iterator {
     public:
      using iterator_category = std::input_iterator_tag;
      using value_type = T;
      using difference_type = std::ptrdiff_t;
      using pointer = const T*;
      using reference = const T&;

      iterator() = default;
      explicit iterator(Iterator* next) : next_(next) { ++*this; }
      const T& operator*() const { return *current_; }
      const T* operator->() const { return &*current_; }
      iterator& operator++() {
        current_ = (*next_)();
        if (!current_) next_ = nullptr;
        return *this;
      }
      void operator++(int) { ++*this; }
      bool operator==(const iterator& other) const { return next_ == other.next_; }

     private:
      Iterator* next_ = nullptr;
      std::optional<T> current_;
    };

    iterator begin() const { return iterator(iterator_.get()); }
    iterator end() const { return iterator(); }

   private:
    std::shared_ptr<Iterator> iterator_;
  };

  GeeIterable to_gee_iterable() const { return GeeIterable(iterator_); }

  template <class C>
  C& add_all_to(C& collection) const {
    while (auto value = (*iterator_)()) collection.insert(collection.end(), std::move(*value));
    return collection;
  }

  std::vector<T> to_array_list() const {
    std::vector<T> list;
    return std::move(add_all_to(list));
  }
  std::list<T> to_linked_list() const {
    std::list<T> list;
    return std::move(add_all_to(list));
  }
  template <class Hash = std::hash<T>, class Equal = std::equal_to<T>>
  std::unordered_set<T, Hash, Equal> to_hash_set() const {
    std::unordered_set<T, Hash, Equal> set;
    return std::move(add_all_to(set));
  }
  template <class Compare = std::less<T>>
  std::set<T, Compare> to_tree_set() const {
    std::set<T, Compare> set;
    return std::move(add_all_to(set));
  }

  template <class Map, class KeyFn>
  Map& add_all_to_map(Map& map, KeyFn key_fn) const {
    while (auto value = (*iterator_)()) map.insert_or_assign(key_fn(*value), std::move(*value));
    return map;
  }
  template <class K, class KeyFn, class Hash = std::hash<K>, class Equal = std::equal_to<K>>
  std::unordered_map<K, T, Hash, Equal> to_hash_map(KeyFn key_fn) const {
    std::unordered_map<K, T, Hash, Equal> map;
    return std::move(add_all_to_map(map, key_fn));
  }

 private:
  std::shared_ptr<Iterator> iterator_;
};

// A new iterable over `collection`, which must outlive it.
template <class C>
Iterable<typename C::value_type> traverse(const C& collection) {
  using T = typename C::value_type;
  return Iterable<T>([it = collection.begin(), end = collection.end()]() mutable -> std::optional<T> {
    if (it == end) return std::nullopt;
    return *it++;
  });
}
template <class C>
void traverse(const C&&) = delete;

// Over a copy of the array.
template <class T>
Iterable<T> iterate_array(std::span<const T> array) {
  auto list = std::make_shared<std::vector<T>>(array.begin(), array.end());
  return Iterable<T>([list, i = size_t(0)]() mutable -> std::optional<T> {
    if (i >= list->size()) return std::nullopt;
    return (*list)[i++];
  });
}

// The first argument is always taken, then each further one up to the first null.
template <class T, class... Rest>
Iterable<T> iterate(T first, Rest... rest) {
  std::vector<T> list{std::move(first)};
  bool ended = false;
  auto take = [&](T value) {
    if (ended || Detail::is_null(value))
      ended = true;
    else
      list.push_back(std::move(value));
  };
  (take(T(std::move(rest))), ...);
  return iterate_array(std::span<const T>(list));
}

}  // namespace Mirel
