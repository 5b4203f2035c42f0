#pragma once
// An RFC 822 message as the session sends it: the recipients of To, Cc and Bcc for the envelope,
// and the network form of its copy without Bcc for the data.
#include <memory>

#include "mail/engine/rfc822/rfc822-message.h"
#include "mail/engine/smtp/outgoing-message.h"

namespace Mirel::Smtp {

class Rfc822OutgoingMessage : public OutgoingMessage {
 public:
  explicit Rfc822OutgoingMessage(std::shared_ptr<const RFC822::Message> message)
      : message_(std::move(message)) {}

  bool has_sender() const override { return bool(message_->get_sender()); }
  std::vector<std::string> get_recipient_addresses() const override;
  // A failure to make the copy is raised: the original, Bcc header and all, is never sent instead.
  std::shared_ptr<const Memory::Buffer> get_network_buffer_without_bcc() const override {
    return RFC822::Message::create_without_bcc(*message_)->get_network_buffer(true);
  }

 private:
  std::shared_ptr<const RFC822::Message> message_;
};

}  // namespace Mirel::Smtp
