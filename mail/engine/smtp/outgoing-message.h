#pragma once
// What the session needs of a message to send it. The engine's RFC 822 message comes in through
// Rfc822OutgoingMessage; the benchmark and tests hand in messages of their own.
#include <memory>
#include <string>
#include <vector>

#include "mail/engine/memory/buffer.h"

namespace Mirel::Smtp {

class OutgoingMessage {
 public:
  virtual ~OutgoingMessage() = default;

  // Whether the message names a sender (From).
  virtual bool has_sender() const = 0;
  // The bare addresses of every To, then Cc, then Bcc recipient, duplicates kept; empty when none.
  virtual std::vector<std::string> get_recipient_addresses() const = 0;
  // A copy without its Bcc header in network form: CRLF line ends, lines starting with "." doubled.
  // Raises when the copy cannot be made.
  virtual std::shared_ptr<const Memory::Buffer> get_network_buffer_without_bcc() const = 0;
};

}  // namespace Mirel::Smtp
