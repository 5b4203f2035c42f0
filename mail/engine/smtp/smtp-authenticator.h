#pragma once
// One SASL mechanism: the AUTH request that opens the exchange and the client's answer to each of the
// server's challenges. Answers carry secrets and are never logged. Mechanism names go out in upper
// case, the only form the SASL grammar has (RFC 4422 section 3.1); servers that match them exactly
// refuse "plain".
#include <memory>
#include <string>

#include "mail/engine/api/credentials.h"
#include "mail/engine/common/base-object.h"
#include "mail/engine/memory/buffer.h"
#include "mail/engine/smtp/smtp-request.h"
#include "mail/engine/smtp/smtp-response.h"

namespace Mirel::Smtp {

class Authenticator : public BaseObject {
 public:
  const std::string& get_name() const { return name_; }
  const std::shared_ptr<const Credentials>& get_credentials() const { return credentials_; }

  virtual Request initiate() const = 0;
  // The answer at `step` (0 for the first challenge), or null when there is nothing more to say.
  virtual std::shared_ptr<Memory::Buffer> challenge(int step, const Response& challenge) const = 0;
  virtual std::string to_string() const { return name_; }

 protected:
  Authenticator(std::string name, std::shared_ptr<const Credentials> credentials);

 private:
  std::string name_;
  std::shared_ptr<const Credentials> credentials_;
};

// RFC 4616: one answer, NUL user NUL password.
class PlainAuthenticator : public Authenticator {
 public:
  explicit PlainAuthenticator(std::shared_ptr<const Credentials> credentials)
      : Authenticator("PLAIN", std::move(credentials)) {}
  Request initiate() const override { return Request(Command::AUTH, {"PLAIN"}); }
  std::shared_ptr<Memory::Buffer> challenge(int step, const Response& challenge) const override;
};

// The user at step 0, the password at step 1.
class LoginAuthenticator : public Authenticator {
 public:
  explicit LoginAuthenticator(std::shared_ptr<const Credentials> credentials)
      : Authenticator("LOGIN", std::move(credentials)) {}
  Request initiate() const override { return Request(Command::AUTH, {"LOGIN"}); }
  std::shared_ptr<Memory::Buffer> challenge(int step, const Response& challenge) const override;
};

}  // namespace Mirel::Smtp
