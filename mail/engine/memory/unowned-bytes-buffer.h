#pragma once
// A buffer that can lend its own memory as bytes, without copying.
#include <cstdint>
#include <span>

namespace Mirel::Memory {

class UnownedBytesBuffer {
 public:
  virtual ~UnownedBytesBuffer() = default;
  // Valid while the buffer lives and is not changed.
  virtual std::span<const uint8_t> to_unowned_uint8_array() const = 0;
};

}  // namespace Mirel::Memory
