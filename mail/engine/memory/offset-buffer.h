#pragma once
// A view of another buffer from an offset to its end.
#include <memory>

#include "mail/engine/memory/buffer.h"
#include "mail/engine/memory/unowned-bytes-buffer.h"

namespace Mirel::Memory {

class OffsetBuffer : public Buffer, public UnownedBytesBuffer {
 public:
  // An offset at or beyond the inner buffer's end gives an empty view (a message whose body is
  // empty, for one).
  OffsetBuffer(std::shared_ptr<const Buffer> inner, uint64_t offset);
  static std::shared_ptr<OffsetBuffer> create(std::shared_ptr<const Buffer> inner, uint64_t offset);

  const std::shared_ptr<const Buffer>& get_buffer() const { return inner_; }
  uint64_t get_offset() const { return offset_; }

  // A sub-block of the inner buffer's block, made on first request and kept.
  Glib::RefPtr<const Glib::Bytes> get_bytes() const override;
  uint64_t get_size() const override;
  uint64_t get_allocated_size() const override { return get_size(); }

  std::span<const uint8_t> to_unowned_uint8_array() const override;

 private:
  std::shared_ptr<const Buffer> inner_;
  uint64_t offset_;
  mutable Glib::RefPtr<const Glib::Bytes> bytes_;
};

}  // namespace Mirel::Memory
