#pragma once
// A Message-ID, always in angle brackets.
#include <memory>
#include <string>

#include "mail/engine/rfc822/rfc822.h"
#include "mail/engine/util/string-message-data.h"

namespace Mirel::RFC822 {

class MessageID : public Mirel::MessageData::StringMessageData, public RFC822::MessageData {
 public:
  // Adds whichever bracket is missing; the empty text becomes "<>".
  explicit MessageID(const std::string& value);
  static std::shared_ptr<MessageID> create(const std::string& value) {
    return std::make_shared<MessageID>(value);
  }
};

}  // namespace Mirel::RFC822
