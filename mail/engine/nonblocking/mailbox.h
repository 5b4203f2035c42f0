#pragma once
// An asynchronous queue between producers and consumers on the main loop: send() never waits, recv()
// suspends until a message is there, and queued messages can be withdrawn before anyone receives them.
// With a comparator (or for message types that have compare_to) the queue is ordered, first in
// comparator order; otherwise it is first-in first-out. Equality (operator==) finds duplicates and
// revoked messages.
#include <algorithm>
#include <deque>
#include <functional>
#include <type_traits>
#include <vector>

#include "mail/engine/nonblocking/spinlock.h"

namespace Mirel::Nonblocking {

namespace detail {
template <class T>
concept SelfComparable = requires(const T& a, const T& b) {
  { a.compare_to(b) } -> std::convertible_to<int>;
};
template <class T>
struct Comparable : std::bool_constant<SelfComparable<T>> {
  static int compare(const T& a, const T& b) { return a.compare_to(b); }
};
template <class U>
struct Comparable<std::shared_ptr<U>> : std::bool_constant<SelfComparable<U>> {
  static int compare(const std::shared_ptr<U>& a, const std::shared_ptr<U>& b) { return a->compare_to(*b); }
};
}  // namespace detail

template <class T>
class Mailbox : public BaseObject {
 public:
  // Negative when a orders before b.
  using Comparator = std::function<int(const T&, const T&)>;

  explicit Mailbox(Comparator comparator = {}) : comparator_(std::move(comparator)) {
    if constexpr (detail::Comparable<T>::value)
      if (!comparator_) comparator_ = &detail::Comparable<T>::compare;
  }
  static std::shared_ptr<Mailbox> create(Comparator comparator = {}) {
    return std::make_shared<Mailbox>(std::move(comparator));
  }

  // False when the message was suppressed as a duplicate.
  bool send(T message) {
    if (!allow_duplicates_) {
      auto it = std::find(queue_.begin(), queue_.end(), message);
      if (it != queue_.end()) {
        if (!requeue_duplicate_) return false;
        queue_.erase(it);
      }
    }
    if (comparator_) {
      auto at = std::upper_bound(queue_.begin(), queue_.end(), message,
                                 [this](const T& a, const T& b) { return comparator_(a, b) < 0; });
      queue_.insert(at, std::move(message));
    } else {
      queue_.push_back(std::move(message));
    }
    if (!paused_) spinlock_.blind_notify();
    return true;
  }

  Halcyra::Task<T> recv_async(Glib::RefPtr<Gio::Cancellable> cancellable = {}) {
    bool waited = false;
    while (queue_.empty() || paused_) {
      co_await spinlock_.wait_async(cancellable);
      waited = true;
    }
    T message = std::move(queue_.front());
    queue_.pop_front();
    // Each send or unpause wakes one receiver; pass the wake-up on while messages are left, so no
    // receiver sleeps beside a queued message.
    if (!queue_.empty()) spinlock_.blind_notify();
    if (!waited) co_await Halcyra::idle(WAKE_PRIORITY);
    co_return message;
  }

  bool revoke(const T& message) {
    auto it = std::find(queue_.begin(), queue_.end(), message);
    if (it == queue_.end()) return false;
    queue_.erase(it);
    return true;
  }

  // The removed messages, in queue order.
  std::vector<T> revoke_matching(const std::function<bool(const T&)>& predicate) {
    // The predicate sees a snapshot, so it may look at (or change) the mailbox safely.
    std::vector<T> snapshot(queue_.begin(), queue_.end());
    std::vector<T> removed;
    for (auto& message : snapshot)
      if (predicate(message) && revoke(message)) removed.push_back(std::move(message));
    return removed;
  }

  // The number of messages dropped.
  int clear() {
    int count = int(queue_.size());
    queue_.clear();
    return count;
  }

  const std::deque<T>& get_all() const { return queue_; }
  int get_size() const { return int(queue_.size()); }

  bool get_allow_duplicates() const { return allow_duplicates_; }
  void set_allow_duplicates(bool allow) { allow_duplicates_ = allow; }
  bool get_requeue_duplicate() const { return requeue_duplicate_; }
  void set_requeue_duplicate(bool requeue) { requeue_duplicate_ = requeue; }
  bool get_is_paused() const { return paused_; }
  // Pausing keeps the messages; it only stops receivers from taking them.
  void set_is_paused(bool paused) {
    if (paused_ && !paused) spinlock_.blind_notify();
    paused_ = paused;
  }

 private:
  Comparator comparator_;
  std::deque<T> queue_;
  bool allow_duplicates_ = true;
  bool requeue_duplicate_ = false;
  bool paused_ = false;
  Spinlock spinlock_;
};

}  // namespace Mirel::Nonblocking
