#pragma once
// The extensions a server announced in its reply to EHLO ("AUTH PLAIN LOGIN", "STARTTLS", "SIZE 512").
#include "mail/engine/smtp/smtp-response.h"
#include "mail/engine/util/generic-capabilities.h"

namespace Mirel::Smtp {

class Capabilities : public GenericCapabilities {
 public:
  Capabilities() : GenericCapabilities(" ", " ") {}

  // Every line but the first, which names the server. Returns how many lines added a capability.
  int add_ehlo_response(const Response& response);
  // False for a line without explanation text.
  bool add_response_line(const ResponseLine& line);
};

}  // namespace Mirel::Smtp
