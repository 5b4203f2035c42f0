#include "mail/engine/smtp/rfc822-outgoing-message.h"

namespace Mirel::Smtp {

std::vector<std::string> Rfc822OutgoingMessage::get_recipient_addresses() const {
  std::vector<std::string> addresses;
  if (auto recipients = message_->get_recipients())
    for (const auto& mailbox : *recipients) addresses.push_back(mailbox->get_address());
  return addresses;
}

}  // namespace Mirel::Smtp
