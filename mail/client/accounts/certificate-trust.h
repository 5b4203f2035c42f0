#pragma once
// The controller's answer to a server certificate that fails validation: a certificate the user chose
// to trust always is found pinned in the trust store and accepted; otherwise the user is asked, one
// question at a time, and the answer is written into the endpoint (and pinned for "always"). A refusal
// closes the account. While settings are being validated the validation asks instead, and its result
// is corrected for the failures the user's trust resolved.
//
// Every answer holds for the certificate the user was shown: when the server presents another one
// meanwhile, the answer is not applied to it, and the user is asked about that one in its turn.
#include <giomm/tlscertificate.h>
#include <giomm/tlsconnection.h>

#include <memory>
#include <set>
#include <utility>

#include "common/task.h"
#include "mail/engine/api/engine.h"
#include "mail/engine/nonblocking/mutex.h"

namespace Gtk {
class Window;
}

namespace Mirel {

class AccountController;
class AccountInformation;
class Endpoint;
class TrustStore;

class CertificateTrust {
 public:
  // `revoke_certs`: remove each pin before looking it up, so the user is asked again.
  CertificateTrust(AccountController& controller, TrustStore& store, bool revoke_certs);
  ~CertificateTrust();

  // The engine's "untrusted-host": starts the question without waiting.
  void on_untrusted_host(const std::shared_ptr<AccountInformation>& info, const std::shared_ptr<Endpoint>& endpoint,
                         EndpointSecurityType security, const Glib::RefPtr<Gio::TlsConnection>& connection,
                         Service service);
  Halcyra::Task<std::pair<Engine::ValidationResult, bool>> validation_check_for_tls_warnings_async(
      std::shared_ptr<AccountInformation> info, Engine::ValidationResult result);

  // While an account's settings are validated its endpoints are left to the validation's questions.
  void add_validating(const std::shared_ptr<AccountInformation>& info);
  void remove_validating(const std::shared_ptr<AccountInformation>& info);

  // Asks the user about the endpoint's certificate and records the answer.
  Halcyra::Task<void> prompt_for_untrusted_host(Gtk::Window* parent, std::shared_ptr<AccountInformation> info,
                                                std::shared_ptr<Endpoint> endpoint, Service service,
                                                bool validating);

 private:
  Halcyra::Task<void> prompt_untrusted_host_async(std::shared_ptr<AccountInformation> info,
                                                  std::shared_ptr<Endpoint> endpoint, Service service,
                                                  bool validating);
  Halcyra::Task<void> locked_prompt_untrusted_host_async(std::shared_ptr<AccountInformation> info,
                                                         std::shared_ptr<Endpoint> endpoint, Service service,
                                                         bool validating);
  struct EndpointCheck {
    Engine::ValidationResult result;
    bool prompted = false;
    bool retry = false;
  };
  Halcyra::Task<EndpointCheck> validation_check_endpoint_for_tls_warnings(std::shared_ptr<AccountInformation> info,
                                                                          Service service,
                                                                          Engine::ValidationResult result);
  // Sets the endpoint's trust, unless the server has since presented another certificate than
  // `shown`, which the user has not been asked about.
  static void decide(Endpoint& endpoint, const Glib::RefPtr<Gio::TlsCertificate>& shown, bool trust);

  AccountController& controller_;
  TrustStore& store_;
  bool revoke_certs_;
  std::shared_ptr<Nonblocking::Mutex> untrusted_host_mutex_ = Nonblocking::Mutex::create();
  std::multiset<std::shared_ptr<Endpoint>> validating_endpoints_;
  std::shared_ptr<bool> alive_ = std::make_shared<bool>(true);
};

}  // namespace Mirel
