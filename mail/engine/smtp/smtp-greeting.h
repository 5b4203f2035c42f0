#pragma once
// The server's opening reply, with the domain, flavour and message read from its first line. The
// reply code is not judged: a greeting with a failure code is still a greeting.
#include <optional>
#include <string>

#include "mail/engine/smtp/smtp-response.h"

namespace Mirel::Smtp {

enum class GreetingServerFlavor { SMTP = 0, ESMTP = 1, UNSPECIFIED = 2 };

// "SMTP", "ESMTP", or "" for anything else.
std::string serialize(GreetingServerFlavor flavor);
// Ignores ASCII case; UNSPECIFIED for anything but the two words.
GreetingServerFlavor deserialize_flavor(const std::string& str);
const char* to_string(GreetingServerFlavor flavor);

class Greeting : public Response {
 public:
  explicit Greeting(std::vector<ResponseLine> lines);

  const std::optional<std::string>& get_domain() const { return domain_; }
  GreetingServerFlavor get_flavor() const { return flavor_; }
  const std::optional<std::string>& get_message() const { return message_; }

 private:
  std::optional<std::string> domain_;
  GreetingServerFlavor flavor_ = GreetingServerFlavor::UNSPECIFIED;
  std::optional<std::string> message_;
};

}  // namespace Mirel::Smtp
