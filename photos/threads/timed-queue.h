#pragma once
// Holds items back for `hold_msec` and then hands them one by one to a callback on the main loop: a
// burst of changes becomes one later action. A heartbeat timer releases every item whose time has
// come; with a dequeue spacing it releases at most one per beat, at least the spacing apart. Pausing
// only makes the beats do nothing, so ready items wait and go after unpause(). Items queued in the
// same millisecond are released in the order they were queued.
//
// Main loop only, no locks. The heartbeat lives as long as the queue: destroying the queue stops it,
// also from inside its own callback. The callback may enqueue, remove or pause.
#include <glib.h>
#include <sigc++/signal.h>

#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <utility>
#include <vector>

#include "photos/threads/clock.h"
#include "photos/threads/detail/main-loop-call.h"

template <class T>
class TimedQueue {
 public:
  using Callback = std::function<void(const T& item)>;
  // Called with the given item first and the queued item second.
  using EqualFunc = std::function<bool(const T& a, const T& b)>;

  // Without an equality, T's own; the clock defaults to the main loop's.
  TimedQueue(unsigned hold_msec, Callback callback, EqualFunc equal = {}, int priority = G_PRIORITY_DEFAULT,
             std::shared_ptr<Clock> clock = {})
      : hold_msec_(hold_msec),
        callback_(std::move(callback)),
        equal_(equal ? std::move(equal) : EqualFunc(std::equal_to<T>())),
        priority_(priority),
        clock_(clock ? std::move(clock) : Clock::main_loop()),
        alive_(std::make_shared<bool>(true)) {
    start_heartbeat();
  }
  TimedQueue(const TimedQueue&) = delete;
  TimedQueue& operator=(const TimedQueue&) = delete;
  virtual ~TimedQueue() { clock_->remove(heartbeat_); }

  virtual void clear() { queue_.clear(); }

  // A scan in ready order.
  virtual bool contains(const T& item) const {
    for (const auto& [ready, queued] : queue_)
      if (equal_(item, queued)) return true;
    return false;
  }

  // The same item may be queued more than once.
  virtual bool enqueue(const T& item) {
    queue_.emplace(calc_ready_time(), item);
    return true;
  }

  // One ready time for the whole batch, released in the order given; false for an empty batch.
  virtual bool enqueue_many(const std::vector<T>& items) {
    if (items.empty()) return false;
    uint64_t ready = calc_ready_time();
    for (const auto& item : items) queue_.emplace(ready, item);
    return true;
  }

  // Removes the earliest-ready equal item.
  virtual bool remove_first(const T& item) {
    for (auto it = queue_.begin(); it != queue_.end(); ++it)
      if (equal_(item, it->second)) {
        queue_.erase(it);
        return true;
      }
    return false;
  }

  virtual int get_size() const { return static_cast<int>(queue_.size()); }

  void pause() {
    if (paused_) return;
    paused_ = true;
    notify_paused(true);
  }
  void unpause() {
    if (!paused_) return;
    paused_ = false;
    notify_paused(false);
  }
  bool is_paused() const { return paused_; }

  unsigned get_dequeue_spacing_msec() const { return dequeue_spacing_msec_; }
  void set_dequeue_spacing_msec(unsigned msec) {
    if (msec == dequeue_spacing_msec_) return;
    clock_->remove(heartbeat_);
    dequeue_spacing_msec_ = msec;
    start_heartbeat();
  }

  // Emitted after the state changed: true when pausing, false when resuming.
  sigc::signal<void(bool)>& signal_paused() { return signal_paused_; }

  // Beat period: half the spacing, or a tenth of the hold time without one; at least 10 ms.
  unsigned get_heartbeat_timeout() const {
    unsigned period = dequeue_spacing_msec_ ? dequeue_spacing_msec_ / 2 : hold_msec_ / 10;
    return period < 10 ? 10 : period;
  }

 protected:
  virtual void notify_dequeued(const T& item) {
    // A copy: the callback may destroy this queue, and with it callback_.
    auto callback = callback_;
    ThreadsDetail::guarded_call("timed queue", [&] { callback(item); });
  }
  // Runs after the "paused" handlers.
  virtual void on_paused(bool) {}

  uint64_t calc_ready_time() { return clock_->now_ms() + hold_msec_; }

  const EqualFunc& equal_func() const { return equal_; }

 private:
  void notify_paused(bool paused) {
    signal_paused_.emit(paused);
    on_paused(paused);
  }

  void start_heartbeat() {
    heartbeat_ = clock_->add_timeout(priority_, get_heartbeat_timeout(), [this] {
      on_heartbeat();
      return true;
    });
  }

  void on_heartbeat() {
    if (paused_ || queue_.empty()) return;
    // One reading serves the whole beat.
    uint64_t now = clock_->now_ms();
    std::weak_ptr<bool> alive = alive_;
    while (!queue_.empty()) {
      auto head = queue_.begin();
      if (head->first > now) break;
      if (dequeue_spacing_msec_ && now - last_dequeue_ < dequeue_spacing_msec_) break;
      T item = std::move(head->second);
      queue_.erase(head);
      last_dequeue_ = now;
      notify_dequeued(item);
      // The callback may have destroyed this queue, or paused it.
      if (alive.expired() || paused_) return;
      if (dequeue_spacing_msec_) break;
    }
  }

  unsigned hold_msec_;
  Callback callback_;
  EqualFunc equal_;
  int priority_;
  std::shared_ptr<Clock> clock_;
  unsigned heartbeat_ = 0;
  // Ready time to item; equal times keep their insertion order.
  std::multimap<uint64_t, T> queue_;
  unsigned dequeue_spacing_msec_ = 0;
  uint64_t last_dequeue_ = 0;
  bool paused_ = false;
  sigc::signal<void(bool)> signal_paused_;
  std::shared_ptr<bool> alive_;
};
