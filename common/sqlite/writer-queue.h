#pragma once
// The writers of one database file within one process, let through one at a time in the order they
// came. A waiting writer is woken the moment the one before it is done, where SQLite's busy handler
// sleeps in growing steps (1, 2, 5, 10 ms and on) and oversleeps a short hold by several milliseconds.
// SQLite's own lock still guards the file against other processes and other holders.
#include <condition_variable>
#include <cstdint>
#include <mutex>
#include <thread>

namespace Halcyra::Sqlite {

class WriterQueue {
 public:
  // Holds the queue from its construction, once every writer before it is done, until it goes. A
  // thread that holds a turn already gets an empty one: its second writer meets SQLite's lock as it
  // would without the queue, instead of waiting for itself.
  class Turn {
   public:
    explicit Turn(WriterQueue& queue);
    // Takes the queue only if no writer holds it or waits for it; holds() says whether it did. For a
    // thread that must not wait (a main loop), which sends its writer elsewhere when it did not.
    Turn(WriterQueue& queue, std::try_to_lock_t);
    ~Turn();
    Turn(const Turn&) = delete;
    Turn& operator=(const Turn&) = delete;
    bool holds() const { return queue_ != nullptr; }

   private:
    WriterQueue* queue_ = nullptr;
  };

  // For tests: whether a writer holds the queue, and how many wait behind it.
  bool is_held() const;
  int waiting() const;

 private:
  mutable std::mutex lock_;
  std::condition_variable changed_;
  uint64_t next_ = 0;     // the ticket the next writer draws
  uint64_t serving_ = 0;  // the ticket whose writer may go
  std::thread::id holder_;
};

}  // namespace Halcyra::Sqlite
