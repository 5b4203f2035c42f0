#include "mail/engine/smtp/smtp-greeting.h"

#include "mail/engine/util/util-ascii.h"

namespace Mirel::Smtp {

std::string serialize(GreetingServerFlavor flavor) {
  switch (flavor) {
    case GreetingServerFlavor::SMTP:
      return "SMTP";
    case GreetingServerFlavor::ESMTP:
      return "ESMTP";
    default:
      return "";
  }
}

GreetingServerFlavor deserialize_flavor(const std::string& str) {
  const std::string up = Ascii::strup(str);
  if (up == "SMTP") return GreetingServerFlavor::SMTP;
  if (up == "ESMTP") return GreetingServerFlavor::ESMTP;
  return GreetingServerFlavor::UNSPECIFIED;
}

const char* to_string(GreetingServerFlavor flavor) {
  switch (flavor) {
    case GreetingServerFlavor::SMTP:
      return "smtp";
    case GreetingServerFlavor::ESMTP:
      return "esmtp";
    default:
      return "unspecified";
  }
}

Greeting::Greeting(std::vector<ResponseLine> lines) : Response(std::move(lines)) {
  const auto& explanation = get_first_line().get_explanation();
  if (!explanation || explanation->empty()) return;
  // Split at every single space: runs of spaces give empty tokens.
  std::vector<std::string> tokens;
  size_t from = 0;
  for (size_t at; (at = explanation->find(' ', from)) != std::string::npos; from = at + 1)
    tokens.push_back(explanation->substr(from, at - from));
  tokens.push_back(explanation->substr(from));

  domain_ = tokens[0];
  if (tokens.size() > 1) {
    flavor_ = deserialize_flavor(tokens[1]);
    if (flavor_ == GreetingServerFlavor::UNSPECIFIED) message_ = tokens[1];
  }
  for (size_t i = 2; i < tokens.size(); ++i) {
    if (!message_ || message_->empty())
      message_ = tokens[i];
    else
      *message_ += " " + tokens[i];
  }
}

}  // namespace Mirel::Smtp
