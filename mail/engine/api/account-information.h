#pragma once
// The settings of one mail account. This holds what the engine's registry, the endpoints and the
// credentials mediator need of it: the address the account is registered under, its credentials, and
// the relay of its endpoints' untrusted certificates. The key file, the server settings and the
// endpoints made from them are added by the account-settings layer.
#include <giomm/tlsconnection.h>
#include <sigc++/signal.h>

#include <memory>
#include <optional>
#include <string>

#include "mail/engine/api/credentials.h"
#include "mail/engine/api/endpoint.h"
#include "mail/engine/api/service.h"
#include "mail/engine/common/base-object.h"

namespace Mirel {

class AccountInformation : public BaseObject, public std::enable_shared_from_this<AccountInformation> {
 public:
  using UntrustedHostSignal = sigc::signal<void(const std::shared_ptr<Endpoint>&, EndpointSecurityType,
                                                const Glib::RefPtr<Gio::TlsConnection>&, Service)>;

  AccountInformation() = default;
  AccountInformation(const AccountInformation&) = delete;
  AccountInformation& operator=(const AccountInformation&) = delete;
  virtual ~AccountInformation() = default;

  static std::shared_ptr<AccountInformation> create() { return std::make_shared<AccountInformation>(); }

  // The account's address, which is also its key in the engine's registry.
  const std::optional<std::string>& get_email() const { return email_; }
  void set_email(std::optional<std::string> email) { email_ = std::move(email); }

  const std::shared_ptr<Credentials>& get_imap_credentials() const { return imap_credentials_; }
  void set_imap_credentials(std::shared_ptr<Credentials> c) { imap_credentials_ = std::move(c); }
  // None when the SMTP server needs no login.
  const std::shared_ptr<Credentials>& get_smtp_credentials() const { return smtp_credentials_; }
  void set_smtp_credentials(std::shared_ptr<Credentials> c) { smtp_credentials_ = std::move(c); }

  // One of the account's endpoints met a server certificate that it does not trust.
  UntrustedHostSignal& signal_untrusted_host() { return untrusted_host_; }

 private:
  std::optional<std::string> email_;
  std::shared_ptr<Credentials> imap_credentials_ = Credentials::create(std::nullopt, std::nullopt);
  std::shared_ptr<Credentials> smtp_credentials_ = Credentials::create(std::nullopt, std::nullopt);
  UntrustedHostSignal untrusted_host_;
};

}  // namespace Mirel
