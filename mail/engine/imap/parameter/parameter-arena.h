#pragma once
// Memory for the parameters of one server line. The reader makes a line's parameters (and their
// shared-pointer control blocks) from one arena: blocks taken as the line grows, handed out in order,
// never given back one by one, and freed all at once when the last parameter made from the arena is
// gone. A parameter kept after its line keeps that line's blocks, which the line bounds.
#include <atomic>
#include <cstddef>
#include <memory>
#include <new>

namespace Mirel::Imap {

class ParameterArena {
 public:
  // The caller holds the first reference. The arena and its first block are one allocation, made
  // large enough for `first_bytes` in one piece; blocks of the usual size are kept for the next line
  // of the thread that frees them.
  static ParameterArena* create(size_t first_bytes = 0);
  ParameterArena(const ParameterArena&) = delete;
  ParameterArena& operator=(const ParameterArena&) = delete;

  void ref() noexcept { refs_.fetch_add(1, std::memory_order_relaxed); }
  void unref() noexcept {
    if (refs_.fetch_sub(1, std::memory_order_acq_rel) == 1) destroy();
  }

  // Runs `fn(data)` when the arena is freed, for what its blocks hold that needs more than freeing.
  void on_destroy(void (*fn)(void*), void* data);

  void* allocate(size_t size, size_t align) {
    size_t at = (used_ + align - 1) & ~(align - 1);
    if (at + size > capacity_) return allocate_in_new_block(size, align);
    used_ = at + size;
    return current_ + at;
  }

 private:
  struct Block {
    Block* next;
  };
  struct Cleanup {
    void (*fn)(void*);
    void* data;
    Cleanup* next;
  };
  ParameterArena() = default;
  ~ParameterArena() = default;
  void* allocate_in_new_block(size_t size, size_t align);
  void destroy() noexcept;

  std::atomic<size_t> refs_{1};
  // The size of the allocation this arena sits at the start of.
  size_t own_size_ = 0;
  char* current_ = nullptr;
  size_t used_ = 0;
  size_t capacity_ = 0;
  size_t next_block_size_ = 0;
  Block* blocks_ = nullptr;
  Cleanup* cleanups_ = nullptr;
};

// A standard allocator over an arena. Each block handed out holds a reference until it is given
// back, so the control block of a parameter keeps its arena alive; copies of the allocator hold none
// (the block a copy lives in does).
template <class T>
class ArenaAllocator {
 public:
  using value_type = T;
  explicit ArenaAllocator(ParameterArena* arena) noexcept : arena_(arena) {}
  template <class U>
  ArenaAllocator(const ArenaAllocator<U>& other) noexcept : arena_(other.arena()) {}

  T* allocate(size_t n) {
    T* memory = static_cast<T*>(arena_->allocate(n * sizeof(T), alignof(T)));
    arena_->ref();
    return memory;
  }
  void deallocate(T*, size_t) noexcept { arena_->unref(); }
  ParameterArena* arena() const noexcept { return arena_; }

  template <class U>
  bool operator==(const ArenaAllocator<U>& other) const noexcept {
    return arena_ == other.arena();
  }

 private:
  ParameterArena* arena_;
};

}  // namespace Mirel::Imap
