#pragma once
// A buffer over a copy of a string.
#include <memory>

#include "mail/engine/memory/buffer.h"
#include "mail/engine/memory/unowned-bytes-buffer.h"
#include "mail/engine/memory/unowned-string-buffer.h"

namespace Mirel::Memory {

class StringBuffer : public Buffer, public UnownedStringBuffer, public UnownedBytesBuffer {
 public:
  explicit StringBuffer(std::string str);
  static std::shared_ptr<StringBuffer> create(std::string str);

  // The string's bytes without the NUL, made on first request and kept.
  Glib::RefPtr<const Glib::Bytes> get_bytes() const override;
  std::string to_string() const override { return str_; }
  std::string get_valid_utf8() const override;
  uint64_t get_size() const override { return str_.size(); }
  uint64_t get_allocated_size() const override { return str_.size(); }

  const char* to_unowned_string() const override { return str_.c_str(); }
  const char* get_unowned_valid_utf8() const override;
  std::span<const uint8_t> to_unowned_uint8_array() const override;

 private:
  std::string str_;
  mutable Glib::RefPtr<const Glib::Bytes> bytes_;
};

}  // namespace Mirel::Memory
