#pragma once
// A read-only block of bytes that several parties can hold cheaply and turn into whatever form they
// need. Kinds whose memory already has a wanted form lend it through the Unowned*Buffer interfaces.
#include <giomm/inputstream.h>
#include <glibmm/bytearray.h>
#include <glibmm/bytes.h>

#include <cstdint>
#include <string>
#include <vector>

namespace Mirel::Memory {

class Buffer {
 public:
  Buffer() = default;
  Buffer(const Buffer&) = delete;
  Buffer& operator=(const Buffer&) = delete;
  virtual ~Buffer() = default;

  // The content as a shared immutable block.
  virtual Glib::RefPtr<const Glib::Bytes> get_bytes() const = 0;
  // A new memory stream over get_bytes().
  virtual Glib::RefPtr<Gio::InputStream> get_input_stream() const;
  // A new array holding a copy of the content.
  virtual Glib::RefPtr<Glib::ByteArray> get_byte_array() const;
  virtual std::vector<uint8_t> get_uint8_array() const;
  // The content read as a NUL-terminated string: a NUL inside the content ends it.
  virtual std::string to_string() const;
  // to_string() when it is valid UTF-8, otherwise "".
  virtual std::string get_valid_utf8() const;

  // Content bytes, and the bytes the buffer occupies.
  virtual uint64_t get_size() const = 0;
  virtual uint64_t get_allocated_size() const = 0;
};

}  // namespace Mirel::Memory
