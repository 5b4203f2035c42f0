#pragma once
// A buffer that a writer fills (append, or allocate then trim) and readers then take blocks of.
// The stored bytes are always the content plus one NUL, so the content lends itself as a string.
// Storage is either a growable array (thawed) or an immutable block (frozen); handing out a block
// freezes without copying, and the next change thaws, copying only when a block handed out earlier
// is still held, so that block keeps its contents.
#include <glib.h>

#include <memory>
#include <span>

#include "mail/engine/memory/buffer.h"
#include "mail/engine/memory/unowned-bytes-buffer.h"
#include "mail/engine/memory/unowned-string-buffer.h"

namespace Mirel::Memory {

class GrowableBuffer : public Buffer, public UnownedBytesBuffer, public UnownedStringBuffer {
 public:
  GrowableBuffer();
  ~GrowableBuffer() override;
  static std::shared_ptr<GrowableBuffer> create();

  void append(std::span<const uint8_t> data);
  // Grows the content by `requested_bytes` and returns them for the caller to fill; trim() then
  // gives back what was not filled. Valid until the next change.
  std::span<uint8_t> allocate(size_t requested_bytes);
  void trim(std::span<uint8_t> allocation, size_t filled_bytes);

  Glib::RefPtr<const Glib::Bytes> get_bytes() const override;
  Glib::RefPtr<Glib::ByteArray> get_byte_array() const override;
  std::vector<uint8_t> get_uint8_array() const override;
  std::string to_string() const override { return to_unowned_string(); }
  uint64_t get_size() const override { return stored_length() - 1; }
  uint64_t get_allocated_size() const override { return get_size(); }

  std::span<const uint8_t> to_unowned_uint8_array() const override;
  const char* to_unowned_string() const override;
  const char* get_unowned_valid_utf8() const override;

 private:
  void thaw();
  void freeze() const;
  const uint8_t* stored_data() const;
  size_t stored_length() const;

  mutable GByteArray* byte_array_ = nullptr;
  mutable GBytes* bytes_ = nullptr;
};

}  // namespace Mirel::Memory
