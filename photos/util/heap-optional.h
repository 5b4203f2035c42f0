#pragma once
// An optional value kept on the heap: one pointer while empty instead of the whole value. For state
// that few of a large number of objects ever have, where std::optional would cost every object the
// value's full size. Reads and writes like std::optional, and copies deeply.
#include <memory>
#include <optional>
#include <utility>

template <class T>
class HeapOptional {
 public:
  HeapOptional() = default;
  HeapOptional(std::nullopt_t) {}
  HeapOptional(const HeapOptional& other) : value_(other.value_ ? std::make_unique<T>(*other.value_) : nullptr) {}
  HeapOptional(HeapOptional&&) noexcept = default;

  HeapOptional& operator=(const HeapOptional& other) {
    if (this != &other) {
      if (other.value_)
        *this = *other.value_;
      else
        reset();
    }
    return *this;
  }
  HeapOptional& operator=(HeapOptional&&) noexcept = default;
  HeapOptional& operator=(std::nullopt_t) {
    reset();
    return *this;
  }
  HeapOptional& operator=(const T& value) {
    if (value_)
      *value_ = value;
    else
      value_ = std::make_unique<T>(value);
    return *this;
  }
  HeapOptional& operator=(T&& value) {
    if (value_)
      *value_ = std::move(value);
    else
      value_ = std::make_unique<T>(std::move(value));
    return *this;
  }
  HeapOptional& operator=(const std::optional<T>& value) {
    if (value)
      *this = *value;
    else
      reset();
    return *this;
  }
  HeapOptional& operator=(std::optional<T>&& value) {
    if (value)
      *this = std::move(*value);
    else
      reset();
    return *this;
  }

  template <class... Args>
  T& emplace(Args&&... args) {
    value_ = std::make_unique<T>(std::forward<Args>(args)...);
    return *value_;
  }
  void reset() noexcept { value_.reset(); }

  bool has_value() const noexcept { return value_ != nullptr; }
  explicit operator bool() const noexcept { return has_value(); }
  T& operator*() { return *value_; }
  const T& operator*() const { return *value_; }
  T* operator->() { return value_.get(); }
  const T* operator->() const { return value_.get(); }

  operator std::optional<T>() const { return value_ ? std::optional<T>(*value_) : std::nullopt; }

 private:
  std::unique_ptr<T> value_;
};
