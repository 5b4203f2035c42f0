/*
 * Hands a shared, read-only buffer and the label "RFC822.Full" to the block data base, adding no
 * state or parsing of its own.
 */
#pragma once
// A whole raw message.
#include <memory>

#include "mail/engine/rfc822/rfc822.h"
#include "mail/engine/util/block-message-data.h"

namespace Mirel::RFC822 {

class Full : public Mirel::MessageData::BlockMessageData, public RFC822::MessageData {
 public:
  explicit Full(std::shared_ptr<const Memory::Buffer> buffer)
      : BlockMessageData("RFC822.Full", std::move(buffer)) {}
  static std::shared_ptr<Full> create(std::shared_ptr<const Memory::Buffer> buffer) {
    return std::make_shared<Full>(std::move(buffer));
  }
};

}  // namespace Mirel::RFC822
