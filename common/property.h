#pragma once
// An observable value: get, set, and a signal when it changes.
#include <sigc++/signal.h>

#include <utility>

namespace Halcyra {

template <class T>
class Property {
 public:
  Property() = default;
  explicit Property(T value) : value_(std::move(value)) {}
  Property(const Property&) = delete;
  Property& operator=(const Property&) = delete;

  const T& get() const { return value_; }
  operator const T&() const { return value_; }

  // Emits the changed signal only when the value really changes.
  void set(T value) {
    if (value_ == value) return;
    value_ = std::move(value);
    changed_.emit();
  }
  Property& operator=(T value) {
    set(std::move(value));
    return *this;
  }

  sigc::signal<void()>& signal_changed() { return changed_; }

 private:
  T value_{};
  sigc::signal<void()> changed_;
};

}  // namespace Halcyra
