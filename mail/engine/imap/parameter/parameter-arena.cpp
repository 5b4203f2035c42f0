#include "mail/engine/imap/parameter/parameter-arena.h"

#include <algorithm>
#include <cstdlib>

namespace Mirel::Imap {

namespace {

// The first block holds a typical FETCH line of envelopes; later ones double, up to a bound.
constexpr size_t FIRST_BLOCK = 4096;
constexpr size_t LARGEST_BLOCK = 256 * 1024;

}  // namespace

ParameterArena* ParameterArena::create() {
  auto* arena = new ParameterArena();
  arena->next_block_size_ = FIRST_BLOCK;
  return arena;
}

void* ParameterArena::allocate_in_new_block(size_t size, size_t align) {
  const size_t header = (sizeof(Block) + alignof(std::max_align_t) - 1) & ~(alignof(std::max_align_t) - 1);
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
  delete this;
}

}  // namespace Mirel::Imap
