#pragma once
// A buffer that can lend its own memory as a NUL-terminated string, without copying.
namespace Mirel::Memory {

class UnownedStringBuffer {
 public:
  virtual ~UnownedStringBuffer() = default;
  // Both are borrowed: valid while the buffer lives and is not changed.
  virtual const char* to_unowned_string() const = 0;
  // The same string when it is valid UTF-8, otherwise "".
  virtual const char* get_unowned_valid_utf8() const = 0;
};

}  // namespace Mirel::Memory
