#pragma once
// A buffer that can lend its own byte array, without copying.
#include <glibmm/bytearray.h>

namespace Mirel::Memory {

class UnownedByteArrayBuffer {
 public:
  virtual ~UnownedByteArrayBuffer() = default;
  // Borrowed: the buffer's own array, which the caller must not change.
  virtual Glib::RefPtr<Glib::ByteArray> to_unowned_byte_array() const = 0;
};

}  // namespace Mirel::Memory
