#include "mail/engine/imap/parameter/parameter-arena.h"

#include <algorithm>
#include <cstdlib>

namespace Mirel::Imap {

namespace {

// The first block holds a typical FETCH line of envelopes; later ones double, up to a bound.
constexpr size_t FIRST_BLOCK = 4096;
constexpr size_t LARGEST_BLOCK = 256 * 1024;

constexpr size_t round_up(size_t size) {
  return (size + alignof(std::max_align_t) - 1) & ~(alignof(std::max_align_t) - 1);
}

// A reader makes and frees one arena a line: the usual first allocations go back to a few kept per
// thread rather than through malloc, which handles blocks of this size slowly.
class SpareBlocks {
 public:
  ~SpareBlocks() {
    for (size_t i = 0; i < count_; ++i) std::free(blocks_[i]);
  }
  void* take() { return count_ > 0 ? blocks_[--count_] : nullptr; }
  bool keep(void* block) {
    if (count_ == MAX) return false;
    blocks_[count_++] = block;
    return true;
  }

 private:
  static constexpr size_t MAX = 8;
  void* blocks_[MAX];
  size_t count_ = 0;
};

thread_local SpareBlocks spare_blocks;

}  // namespace

ParameterArena* ParameterArena::create(size_t first_bytes) {
  const size_t header = round_up(sizeof(ParameterArena));
  // Room for what was asked beside the parameters a decoder may still make of the line.
  const size_t want = first_bytes + 1024 <= FIRST_BLOCK - header ? FIRST_BLOCK : header + first_bytes + 1024;
  void* memory = want == FIRST_BLOCK ? spare_blocks.take() : nullptr;
  if (!memory) memory = std::malloc(want);
  if (!memory) throw std::bad_alloc();
  auto* arena = new (memory) ParameterArena();
  arena->own_size_ = want;
  arena->current_ = static_cast<char*>(memory) + header;
  arena->capacity_ = want - header;
  arena->next_block_size_ = FIRST_BLOCK;
  return arena;
}

void* ParameterArena::allocate_in_new_block(size_t size, size_t align) {
  const size_t header = round_up(sizeof(Block));
  const size_t want = std::max(next_block_size_, size + align + header);
  next_block_size_ = std::min(next_block_size_ * 2, LARGEST_BLOCK);
  void* memory = std::malloc(want);
  if (!memory) throw std::bad_alloc();
  auto* block = static_cast<Block*>(memory);
  block->next = blocks_;
  blocks_ = block;
  current_ = static_cast<char*>(memory) + header;
  capacity_ = want - header;
  used_ = 0;
  return allocate(size, align);
}

void ParameterArena::on_destroy(void (*fn)(void*), void* data) {
  auto* cleanup = static_cast<Cleanup*>(allocate(sizeof(Cleanup), alignof(Cleanup)));
  *cleanup = Cleanup{fn, data, cleanups_};
  cleanups_ = cleanup;
}

void ParameterArena::destroy() noexcept {
  for (Cleanup* cleanup = cleanups_; cleanup; cleanup = cleanup->next) cleanup->fn(cleanup->data);
  for (Block* block = blocks_; block;) {
    Block* next = block->next;
    std::free(block);
    block = next;
  }
  const size_t size = own_size_;
  this->~ParameterArena();
  if (size != FIRST_BLOCK || !spare_blocks.keep(this)) std::free(this);
}

}  // namespace Mirel::Imap
