#pragma once
// A buffer over one immutable byte block.
#include <giomm/memoryoutputstream.h>

#include <memory>
#include <span>

#include "mail/engine/memory/buffer.h"
#include "mail/engine/memory/unowned-bytes-buffer.h"

namespace Mirel::Memory {

class ByteBuffer : public Buffer, public UnownedBytesBuffer {
 public:
  // A copy of the first `filled` bytes of `data`; filled may not exceed data's length.
  ByteBuffer(std::span<const uint8_t> data, size_t filled);
  // Takes `data` over without copying; the content is its first `filled` bytes, and the whole
  // array counts as allocated.
  ByteBuffer(std::vector<uint8_t>&& data, size_t filled);
  // Takes the array's contents over without copying, leaving the caller's array empty.
  explicit ByteBuffer(const Glib::RefPtr<Glib::ByteArray>& array);
  // Takes the data of a stream that is already closed, without copying.
  explicit ByteBuffer(const Glib::RefPtr<Gio::MemoryOutputStream>& mouts);

  static std::shared_ptr<ByteBuffer> create(std::span<const uint8_t> data, size_t filled);
  static std::shared_ptr<ByteBuffer> create_take(std::vector<uint8_t>&& data, size_t filled);
  static std::shared_ptr<ByteBuffer> create_from_byte_array(const Glib::RefPtr<Glib::ByteArray>& array);
  static std::shared_ptr<ByteBuffer> create_from_memory_output_stream(
      const Glib::RefPtr<Gio::MemoryOutputStream>& mouts);

  Glib::RefPtr<const Glib::Bytes> get_bytes() const override { return bytes_; }
  uint64_t get_size() const override { return bytes_->get_size(); }
  uint64_t get_allocated_size() const override { return allocated_; }

  std::span<const uint8_t> to_unowned_uint8_array() const override;

 private:
  Glib::RefPtr<const Glib::Bytes> bytes_;
  uint64_t allocated_ = 0;
};

}  // namespace Mirel::Memory
