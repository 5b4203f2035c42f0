#pragma once
// A timed queue that counts the queued copies of each item, so membership is a lookup instead of a
// scan: a writer finds an item already waiting, takes it out and queues it again to restart its
// delay. In the release callback the item's count is already lowered.
#include <functional>
#include <unordered_map>

#include "common/log.h"
#include "photos/threads/timed-queue.h"

template <class T>
class HashTimedQueue : public TimedQueue<T> {
 public:
  using typename TimedQueue<T>::Callback;
  using typename TimedQueue<T>::EqualFunc;
  using HashFunc = std::function<size_t(const T& item)>;

  // Without a hash or an equality, T's own.
  HashTimedQueue(unsigned hold_msec, Callback callback, HashFunc hash = {}, EqualFunc equal = {},
                 int priority = G_PRIORITY_DEFAULT, std::shared_ptr<Clock> clock = {})
      : TimedQueue<T>(hold_msec, std::move(callback), std::move(equal), priority, std::move(clock)),
        item_count_(0, hash ? std::move(hash) : HashFunc(std::hash<T>()), this->equal_func()) {}

  void clear() override {
    item_count_.clear();
    TimedQueue<T>::clear();
  }

  bool contains(const T& item) const override { return item_count_.count(item) > 0; }

  bool enqueue(const T& item) override {
    if (!TimedQueue<T>::enqueue(item)) return false;
    ++item_count_[item];
    return true;
  }

  bool enqueue_many(const std::vector<T>& items) override {
    if (!TimedQueue<T>::enqueue_many(items)) return false;
    for (const auto& item : items) ++item_count_[item];
    return true;
  }

  bool remove_first(const T& item) override {
    if (!TimedQueue<T>::remove_first(item)) return false;
    removed(item);
    return true;
  }

  // Copies of the item queued now.
  int get_count(const T& item) const {
    auto it = item_count_.find(item);
    return it == item_count_.end() ? 0 : it->second;
  }

 protected:
  void notify_dequeued(const T& item) override {
    removed(item);
    TimedQueue<T>::notify_dequeued(item);
  }

 private:
  void removed(const T& item) {
    auto it = item_count_.find(item);
    if (it == item_count_.end()) return;
    if (it->second <= 0) HLOG_FATAL("HashTimedQueue: count of a queued item fell to %d", it->second);
    if (--it->second == 0) item_count_.erase(it);
  }

  std::unordered_map<T, int, HashFunc, EqualFunc> item_count_;
};
