/*
 * Answers every request from one stored string: the borrowed views point straight into it, while
 * the block is a separate copy made once.
 */
#include "mail/engine/memory/string-buffer.h"

namespace Mirel::Memory {

StringBuffer::StringBuffer(std::string str) : str_(std::move(str)) {}

std::shared_ptr<StringBuffer> StringBuffer::create(std::string str) {
  return std::make_shared<StringBuffer>(std::move(str));
}

Glib::RefPtr<const Glib::Bytes> StringBuffer::get_bytes() const {
  if (!bytes_) bytes_ = Glib::wrap(g_bytes_new(str_.data(), str_.size()), false);
  return bytes_;
}

std::string StringBuffer::get_valid_utf8() const { return get_unowned_valid_utf8(); }

const char* StringBuffer::get_unowned_valid_utf8() const {
  // The explicit length makes GLib reject a NUL inside the string, so such content gives "" even
  // when the rest is valid.
  return g_utf8_validate(str_.data(), str_.size(), nullptr) ? str_.c_str() : "";
}

std::span<const uint8_t> StringBuffer::to_unowned_uint8_array() const {
  return {reinterpret_cast<const uint8_t*>(str_.data()), str_.size()};
}

}  // namespace Mirel::Memory
