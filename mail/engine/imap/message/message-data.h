#pragma once
// What one FETCH item decodes into (a UID, flags, a date, an envelope, a size, a header block), so
// fetched data can hold them side by side. Every implementer is also a message-data value.
#include <string>

namespace Mirel::Imap {

class MessageData {
 public:
  virtual ~MessageData() = default;
  virtual std::string to_string() const = 0;
};

}  // namespace Mirel::Imap
