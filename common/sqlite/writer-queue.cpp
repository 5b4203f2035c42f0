/*
 * Hands out turns by ticket: a writer draws next_, sleeps until serving_ reaches it, and moves
 * serving_ on when its Turn is destroyed.
 */
#include "common/sqlite/writer-queue.h"

namespace Halcyra::Sqlite {

WriterQueue::Turn::Turn(WriterQueue& queue) {
  std::unique_lock guard(queue.lock_);
  const auto self = std::this_thread::get_id();
  if (queue.holder_ == self) return;
  const uint64_t ticket = queue.next_++;
  queue.changed_.wait(guard, [&] { return queue.serving_ == ticket; });
  queue.holder_ = self;
  queue_ = &queue;
}

WriterQueue::Turn::Turn(WriterQueue& queue, std::try_to_lock_t) {
  std::lock_guard guard(queue.lock_);
  // Just after a release holder_ is empty while a waiting writer may still be due, so the tickets
  // are compared too.
  if (queue.holder_ != std::thread::id{} || queue.next_ != queue.serving_) return;
  ++queue.next_;
  queue.holder_ = std::this_thread::get_id();
  queue_ = &queue;
}

WriterQueue::Turn::~Turn() {
  if (!queue_) return;
  {
    std::lock_guard guard(queue_->lock_);
    queue_->holder_ = {};
    ++queue_->serving_;
  }
  // Waking a single waiter could pick a ticket not yet due, and the due one would sleep on.
  queue_->changed_.notify_all();
}

bool WriterQueue::is_held() const {
  std::lock_guard guard(lock_);
  return holder_ != std::thread::id{};
}

int WriterQueue::waiting() const {
  std::lock_guard guard(lock_);
  return int(next_ - serving_) - (holder_ != std::thread::id{} ? 1 : 0);
}

}  // namespace Halcyra::Sqlite
