/*
 * Derives the other forms of a buffer's content from get_bytes(), the one form each kind has to
 * supply. Kinds with a more direct way override these.
 */
#include "mail/engine/memory/buffer.h"

#include <giomm/memoryinputstream.h>

#include <cstring>

namespace Mirel::Memory {

Glib::RefPtr<Gio::InputStream> Buffer::get_input_stream() const {
  auto stream = Gio::MemoryInputStream::create();
  stream->add_bytes(get_bytes());
  return stream;
}

Glib::RefPtr<Glib::ByteArray> Buffer::get_byte_array() const {
  auto bytes = get_bytes();
  gsize size = 0;
  auto data = static_cast<const guint8*>(bytes->get_data(size));
  auto array = Glib::ByteArray::create();
  if (size > 0) array->append(data, size);
  return array;
}

std::vector<uint8_t> Buffer::get_uint8_array() const {
  auto bytes = get_bytes();
  gsize size = 0;
  auto data = static_cast<const uint8_t*>(bytes->get_data(size));
  return std::vector<uint8_t>(data, data + size);
}

std::string Buffer::to_string() const {
  auto bytes = get_bytes();
  gsize size = 0;
  auto data = static_cast<const char*>(bytes->get_data(size));
  // An empty block may have null data, which a std::string must not be built from.
  if (!data) return {};
  // Bounded by size, as the block need not end in NUL: the five bytes "ab\0cd" give "ab".
  return std::string(data, strnlen(data, size));
}

std::string Buffer::get_valid_utf8() const {
  std::string str = to_string();
  return g_utf8_validate(str.data(), str.size(), nullptr) ? str : std::string();
}

}  // namespace Mirel::Memory
