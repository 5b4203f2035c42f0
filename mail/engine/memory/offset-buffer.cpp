/*
 * Serves the tail of another buffer without copying: the first request for bytes cuts a sub-block
 * out of the inner block and keeps it, and the borrowed span points into that same sub-block.
 */
#include "mail/engine/memory/offset-buffer.h"

#include <algorithm>

namespace Mirel::Memory {

OffsetBuffer::OffsetBuffer(std::shared_ptr<const Buffer> inner, uint64_t offset)
    : inner_(std::move(inner)), offset_(offset) {}

std::shared_ptr<OffsetBuffer> OffsetBuffer::create(std::shared_ptr<const Buffer> inner, uint64_t offset) {
  return std::make_shared<OffsetBuffer>(std::move(inner), offset);
}

uint64_t OffsetBuffer::get_size() const {
  uint64_t inner = inner_->get_size();
  return inner > offset_ ? inner - offset_ : 0;
}

Glib::RefPtr<const Glib::Bytes> OffsetBuffer::get_bytes() const {
  if (!bytes_) {
    auto inner = inner_->get_bytes();
    gsize size = inner->get_size();
    // Clamped so that the subtraction below cannot wrap: offset 100 on 5 bytes gives from 5 and
    // length 0.
    gsize from = std::min<uint64_t>(offset_, size);
    bytes_ = Glib::wrap(g_bytes_new_from_bytes(const_cast<GBytes*>(inner->gobj()), from, size - from), false);
  }
  return bytes_;
}

std::span<const uint8_t> OffsetBuffer::to_unowned_uint8_array() const {
  // The span outlives this local reference because bytes_ holds the block too.
  auto bytes = get_bytes();
  gsize size = 0;
  auto data = static_cast<const uint8_t*>(bytes->get_data(size));
  return {data, size};
}

}  // namespace Mirel::Memory
