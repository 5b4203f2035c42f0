#pragma once
// A semaphore that carries a result or an error to its waiters, until reset() brings back the
// default result.
#include <glibmm/error.h>

#include <memory>
#include <optional>
#include <utility>

#include "mail/engine/nonblocking/semaphore.h"

namespace Mirel::Nonblocking {

template <class T>
class ReportingSemaphore : public Semaphore {
 public:
  explicit ReportingSemaphore(T default_result, Glib::RefPtr<Gio::Cancellable> cancellable = {})
      : Semaphore(std::move(cancellable)),
        default_result_(default_result),
        result_(std::move(default_result)) {}
  static std::shared_ptr<ReportingSemaphore> create(T default_result,
                                                    Glib::RefPtr<Gio::Cancellable> cancellable = {}) {
    return std::make_shared<ReportingSemaphore>(std::move(default_result), std::move(cancellable));
  }

  // Stores the result and error (none for success), then notifies; raises what notify() raises.
  void notify_result(T result, std::optional<Glib::Error> err) {
    result_ = std::move(result);
    err_ = std::move(err);
    notify();
  }

  // The waiters it wakes keep the outcome stored now, though a reset or another outcome comes before
  // the main loop resumes them.
  void notify() override {
    auto woken = std::exchange(next_, std::make_shared<Outcome>());
    woken->result = result_;
    woken->err = err_;
    Semaphore::notify();
  }

  // The stored error (a copy) is raised before any waiting and again after it.
  Halcyra::Task<T> wait_for_result_async(Glib::RefPtr<Gio::Cancellable> cancellable = {}) {
    if (err_) {
      Glib::Error copy = *err_;
      co_await Halcyra::idle(WAKE_PRIORITY);
      detail::throw_copy(copy);
    }
    // Already passed: the result found now is this waiter's, even when a reset comes before its
    // wake-up (a folder's last close resets its open while operations that found it open go on).
    if (is_passed()) {
      T found = result_;
      co_await wait_async(std::move(cancellable));
      co_return found;
    }
    auto outcome = next_;
    co_await wait_async(std::move(cancellable));
    if (!outcome->result) {  // passed without a notification of this semaphore's own
      throw_if_error();
      co_return result_;
    }
    if (outcome->err) detail::throw_copy(*outcome->err);
    co_return *outcome->result;
  }

  void throw_if_error() const {
    if (err_) detail::throw_copy(*err_);
  }

  const T& get_result() const { return result_; }
  const Glib::Error* get_err() const { return err_ ? &*err_ : nullptr; }

  void reset() override {
    result_ = default_result_;
    err_.reset();
    Semaphore::reset();
  }

 private:
  struct Outcome {
    std::optional<T> result;
    std::optional<Glib::Error> err;
  };

  const T default_result_;
  T result_;
  std::optional<Glib::Error> err_;
  // Filled by the next notification for the waiters it wakes.
  std::shared_ptr<Outcome> next_ = std::make_shared<Outcome>();
};

}  // namespace Mirel::Nonblocking
