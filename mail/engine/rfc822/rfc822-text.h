/*
 * Gives a shared, read-only buffer the RFC 822 message data type; the constructor hands on the
 * pointer without copying the bytes.
 */
#pragma once
// A message's raw body bytes.
#include <memory>

#include "mail/engine/rfc822/rfc822.h"
#include "mail/engine/util/block-message-data.h"

namespace Mirel::RFC822 {

class Text : public Mirel::MessageData::BlockMessageData, public RFC822::MessageData {
 public:
  explicit Text(std::shared_ptr<const Memory::Buffer> buffer)
      : BlockMessageData("RFC822.Text", std::move(buffer)) {}
  static std::shared_ptr<Text> create(std::shared_ptr<const Memory::Buffer> buffer) {
    return std::make_shared<Text>(std::move(buffer));
  }
};

}  // namespace Mirel::RFC822
