#pragma once
// A message for the session tests: headers and a body, its network form built here.
#include <string>
#include <vector>

#include "mail/engine/memory/string-buffer.h"
#include "mail/engine/smtp/outgoing-message.h"

namespace Mirel::Smtp::Test {

class TestMessage : public OutgoingMessage {
 public:
  std::string from = "Ada <ada@example.org>";
  std::vector<std::string> to, cc, bcc;  // bare addresses
  std::string subject = "Hello";
  std::string body = "Hi.\n";  // LF line ends; the network form turns them into CRLF

  bool has_sender() const override { return !from.empty(); }
  std::vector<std::string> get_recipient_addresses() const override;
  std::shared_ptr<const Memory::Buffer> get_network_buffer_without_bcc() const override;
  // The network form before dot-stuffing, as the server records it.
  std::string network_text() const;
};

}  // namespace Mirel::Smtp::Test
