/*
 * Serves every form of a buffer with no content from constants and two members made once, so
 * asking for one copies nothing.
 */
#pragma once
// The one empty buffer of the process.
#include <memory>

#include "mail/engine/memory/buffer.h"
#include "mail/engine/memory/unowned-byte-array-buffer.h"
#include "mail/engine/memory/unowned-bytes-buffer.h"
#include "mail/engine/memory/unowned-string-buffer.h"

namespace Mirel::Memory {

class EmptyBuffer : public Buffer,
                    public UnownedStringBuffer,
                    public UnownedBytesBuffer,
                    public UnownedByteArrayBuffer {
 public:
  // Made on first use, lives for the process.
  static std::shared_ptr<EmptyBuffer> get_instance();

  Glib::RefPtr<const Glib::Bytes> get_bytes() const override { return bytes_; }
  uint64_t get_size() const override { return 0; }
  uint64_t get_allocated_size() const override { return 0; }

  const char* to_unowned_string() const override { return ""; }
  const char* get_unowned_valid_utf8() const override { return ""; }
  std::span<const uint8_t> to_unowned_uint8_array() const override { return {}; }
  // Every caller gets the same array, and an array can be changed: appending to it would show up
  // for all other holders, so treat it as read-only.
  Glib::RefPtr<Glib::ByteArray> to_unowned_byte_array() const override { return array_; }

 protected:
  // Protected, so that code outside goes through get_instance() and shares the one object.
  EmptyBuffer();

 private:
  Glib::RefPtr<const Glib::Bytes> bytes_;
  Glib::RefPtr<Glib::ByteArray> array_;
};

}  // namespace Mirel::Memory
