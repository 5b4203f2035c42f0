/*
 * Collects bytes in a growing array and lends them out without copying where it can. The content
 * is held either in byte_array_ while it is written or in bytes_ once it has been shared, and
 * thaw() and freeze() move it between the two. Either way one extra NUL follows the content, so
 * stored_length() is one more than the content's size.
 */
#include "mail/engine/memory/growable-buffer.h"

#include <climits>
#include <cstring>

#include "mail/engine/memory/detail/assert.h"

namespace Mirel::Memory {

GrowableBuffer::GrowableBuffer() : byte_array_(g_byte_array_new()) {
  const guint8 nul = 0;
  g_byte_array_append(byte_array_, &nul, 1);
}

GrowableBuffer::~GrowableBuffer() {
  if (byte_array_) g_byte_array_unref(byte_array_);
  if (bytes_) g_bytes_unref(bytes_);
}

std::shared_ptr<GrowableBuffer> GrowableBuffer::create() { return std::make_shared<GrowableBuffer>(); }

void GrowableBuffer::thaw() {
  if (!bytes_) return;
  // Steals the block's memory when nobody else holds it, copies otherwise.
  byte_array_ = g_bytes_unref_to_array(bytes_);
  bytes_ = nullptr;
}

// Const because only the form changes, not the content; readers call it through get_bytes().
void GrowableBuffer::freeze() const {
  if (!byte_array_) return;
  bytes_ = g_byte_array_free_to_bytes(byte_array_);
  byte_array_ = nullptr;
}

const uint8_t* GrowableBuffer::stored_data() const {
  if (byte_array_) return byte_array_->data;
  return static_cast<const uint8_t*>(g_bytes_get_data(bytes_, nullptr));
}

size_t GrowableBuffer::stored_length() const {
  return byte_array_ ? byte_array_->len : g_bytes_get_size(bytes_);
}

void GrowableBuffer::append(std::span<const uint8_t> data) {
  if (data.empty()) return;
  thaw();
  // Drops the closing NUL so the new data follows the content directly; a new one is added below.
  g_byte_array_set_size(byte_array_, byte_array_->len - 1);
  g_byte_array_append(byte_array_, data.data(), data.size());
  const guint8 nul = 0;
  g_byte_array_append(byte_array_, &nul, 1);
}

std::span<uint8_t> GrowableBuffer::allocate(size_t requested_bytes) {
  MIREL_MEMORY_ASSERT(requested_bytes <= INT_MAX, "buffer.length == requested_bytes");
  thaw();
  guint old_length = byte_array_->len;
  g_byte_array_set_size(byte_array_, old_length + requested_bytes);
  byte_array_->data[byte_array_->len - 1] = 0;
  // The span starts on the old NUL. With "abc" stored the length is 4; asking for 10 makes it 14,
  // the span covers 3 to 12 and the NUL sits at 13. Growing may move the memory, so earlier spans
  // no longer hold.
  return {byte_array_->data + old_length - 1, requested_bytes};
}

void GrowableBuffer::trim(std::span<uint8_t> allocation, size_t filled_bytes) {
  // A get_bytes() call since allocate() has frozen the array, so trim() has to come before it.
  MIREL_MEMORY_ASSERT(byte_array_ != nullptr, "byte_array != null");
  MIREL_MEMORY_ASSERT(filled_bytes <= allocation.size(), "filled_bytes <= allocation.length");
  size_t unused = allocation.size() - filled_bytes;
  MIREL_MEMORY_ASSERT(unused < byte_array_->len, "filled_bytes <= allocation.length");
  // Cuts from the end, so the allocation must be the latest addition. Filling 6 of the 10 bytes
  // above takes 4 off: length 10, content 9.
  g_byte_array_set_size(byte_array_, byte_array_->len - unused);
  byte_array_->data[byte_array_->len - 1] = 0;
}

Glib::RefPtr<const Glib::Bytes> GrowableBuffer::get_bytes() const {
  freeze();
  gsize size = g_bytes_get_size(bytes_);
  MIREL_MEMORY_ASSERT(size > 0, "bytes.get_size() > 0");
  // Shares the memory but leaves out the NUL. While a caller holds this slice, the next write has
  // to copy.
  return Glib::wrap(g_bytes_new_from_bytes(bytes_, 0, size - 1), false);
}

Glib::RefPtr<Glib::ByteArray> GrowableBuffer::get_byte_array() const {
  auto array = Glib::ByteArray::create();
  size_t size = stored_length() - 1;
  if (size > 0) array->append(stored_data(), size);
  return array;
}

std::vector<uint8_t> GrowableBuffer::get_uint8_array() const {
  const uint8_t* data = stored_data();
  return std::vector<uint8_t>(data, data + stored_length() - 1);
}

std::span<const uint8_t> GrowableBuffer::to_unowned_uint8_array() const {
  return {stored_data(), stored_length() - 1};
}

const char* GrowableBuffer::to_unowned_string() const { return reinterpret_cast<const char*>(stored_data()); }

const char* GrowableBuffer::get_unowned_valid_utf8() const {
  const char* str = to_unowned_string();
  // A length of -1 checks up to the first NUL, which the closing one guarantees.
  return g_utf8_validate(str, -1, nullptr) ? str : "";
}

}  // namespace Mirel::Memory
