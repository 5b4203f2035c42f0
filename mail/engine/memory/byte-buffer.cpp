/*
 * Turns bytes from four kinds of source into one immutable GBytes, which the accessors then share.
 * The span is copied; the vector, byte array and stream hand over their memory.
 */
#include "mail/engine/memory/byte-buffer.h"

#include "mail/engine/memory/detail/assert.h"

namespace Mirel::Memory {

namespace {
// False takes over the caller's reference instead of adding one, so a newly made block does not
// leak.
Glib::RefPtr<const Glib::Bytes> wrap_bytes(GBytes* bytes) { return Glib::wrap(bytes, false); }
}  // namespace

ByteBuffer::ByteBuffer(std::span<const uint8_t> data, size_t filled) {
  MIREL_MEMORY_ASSERT(filled <= data.size(), "filled <= data.length");
  bytes_ = wrap_bytes(g_bytes_new(data.data(), filled));
  // Only the filled part was copied, so nothing beyond it is held.
  allocated_ = filled;
}

ByteBuffer::ByteBuffer(std::vector<uint8_t>&& data, size_t filled) {
  MIREL_MEMORY_ASSERT(filled <= data.size(), "filled <= data.length");
  // Read before the move empties data. A vector of 100 bytes with 40 filled has size 40 and 100
  // allocated.
  allocated_ = data.size();
  // The vector moves to the heap so that its memory lives as long as the block, whose free
  // function deletes it.
  auto* owned = new std::vector<uint8_t>(std::move(data));
  bytes_ = wrap_bytes(g_bytes_new_with_free_func(
      owned->data(), filled, [](gpointer p) { delete static_cast<std::vector<uint8_t>*>(p); }, owned));
}

ByteBuffer::ByteBuffer(const Glib::RefPtr<Glib::ByteArray>& array) {
  gsize size = 0;
  guint8* data = g_byte_array_steal(array->gobj(), &size);
  bytes_ = wrap_bytes(g_bytes_new_take(data, size));
  allocated_ = size;
}

ByteBuffer::ByteBuffer(const Glib::RefPtr<Gio::MemoryOutputStream>& mouts) {
  MIREL_MEMORY_ASSERT(mouts->is_closed(), "mouts.is_closed()");
  bytes_ = mouts->steal_as_bytes();
  allocated_ = bytes_->get_size();
}

std::shared_ptr<ByteBuffer> ByteBuffer::create(std::span<const uint8_t> data, size_t filled) {
  return std::make_shared<ByteBuffer>(data, filled);
}

std::shared_ptr<ByteBuffer> ByteBuffer::create_take(std::vector<uint8_t>&& data, size_t filled) {
  return std::make_shared<ByteBuffer>(std::move(data), filled);
}

std::shared_ptr<ByteBuffer> ByteBuffer::create_from_byte_array(const Glib::RefPtr<Glib::ByteArray>& array) {
  return std::make_shared<ByteBuffer>(array);
}

std::shared_ptr<ByteBuffer> ByteBuffer::create_from_memory_output_stream(
    const Glib::RefPtr<Gio::MemoryOutputStream>& mouts) {
  return std::make_shared<ByteBuffer>(mouts);
}

// The span borrows from the block, so it must not outlive the buffer.
std::span<const uint8_t> ByteBuffer::to_unowned_uint8_array() const {
  gsize size = 0;
  auto data = static_cast<const uint8_t*>(bytes_->get_data(size));
  return {data, size};
}

}  // namespace Mirel::Memory
