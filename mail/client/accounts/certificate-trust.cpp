/*
 * Decides whether an endpoint's failed certificate is accepted, and records the decision in the
 * endpoint's three-state trust value. A report from the engine enters at on_untrusted_host(),
 * waits its turn at a mutex, and is settled by an earlier answer, a pin or a dialog. A validation
 * comes in through validation_check_for_tls_warnings_async(), which asks about IMAP and then SMTP
 * without taking that mutex. The two paths meet in validating_endpoints_, which silences the first
 * path's dialog for endpoints under validation, and in decide(), which writes the answers.
 */
#include "mail/client/accounts/certificate-trust.h"

#include <glib/gi18n-lib.h>

#include "common/log.h"
#include "common/printf.h"
#include "mail/client/accounts/account-controller.h"
#include "mail/client/accounts/certificate-warning-dialog.h"
#include "mail/client/accounts/login-dialog.h"
#include "mail/client/accounts/trust-store.h"
#include "mail/client/dialogs/alert-dialog.h"
#include "mail/engine/api/account-information.h"
#include "mail/engine/api/endpoint.h"
#include "mail/engine/common/scheduler.h"

namespace Mirel {

namespace {

using Result = Engine::ValidationResult;

// The name a pin is stored and looked up under, such as "imap.example.org:993". The port is part
// of it, so pinning and lookup must both build it here.
std::string peer_of(const Endpoint& endpoint) {
  const auto& address = endpoint.get_remote_address();
  return Halcyra::format("%s:%u", address->get_hostname().c_str(), unsigned(address->get_port()));
}

// Compares the encoded certificates, not the object pointers. A missing certificate on either side
// counts as different, even when both are missing.
bool same_certificate(const Glib::RefPtr<Gio::TlsCertificate>& a, const Glib::RefPtr<Gio::TlsCertificate>& b) {
  return a && b && g_tls_certificate_is_same(a->gobj(), b->gobj());
}

// Clears the bits of `flag` and keeps the rest: 0b101 without 0b100 is 0b001. Clearing a flag that
// is not set changes nothing.
Result without(Result result, Result flag) { return Result(unsigned(result) & ~unsigned(flag)); }

}  // namespace

// Keeps references to the controller and the store, so both must outlive this object.
CertificateTrust::CertificateTrust(AccountController& controller, TrustStore& store, bool revoke_certs)
    : controller_(controller), store_(store), revoke_certs_(revoke_certs) {}

CertificateTrust::~CertificateTrust() { *alive_ = false; }

// The set counts duplicates, so each call needs its own remove_validating(). After two overlapping
// validations of one endpoint, the first removal still leaves it marked.
void CertificateTrust::add_validating(const std::shared_ptr<AccountInformation>& info) {
  validating_endpoints_.insert(info->get_imap_endpoint());
  validating_endpoints_.insert(info->get_smtp_endpoint());
}

// Endpoints are matched by pointer, so `info` must still return the same endpoint objects as when
// it was added.
void CertificateTrust::remove_validating(const std::shared_ptr<AccountInformation>& info) {
  for (const auto& endpoint : {info->get_imap_endpoint(), info->get_smtp_endpoint()}) {
    auto found = validating_endpoints_.find(endpoint);
    // Erasing by iterator drops a single entry; erasing by value would drop the marks of other
    // validations too.
    if (found != validating_endpoints_.end()) validating_endpoints_.erase(found);
  }
}

void CertificateTrust::on_untrusted_host(const std::shared_ptr<AccountInformation>& info,
                                         const std::shared_ptr<Endpoint>& endpoint, EndpointSecurityType,
                                         const Glib::RefPtr<Gio::TlsConnection>&, Service service) {
  // Whether the validation asks is known now: by the time the lock is ours it may have ended.
  const bool validating = validating_endpoints_.count(endpoint) > 0;
  Halcyra::spawn(prompt_untrusted_host_async(info, endpoint, service, validating), "prompt untrusted host");
}

Halcyra::Task<void> CertificateTrust::prompt_untrusted_host_async(std::shared_ptr<AccountInformation> info,
                                                                  std::shared_ptr<Endpoint> endpoint,
                                                                  Service service, bool validating) {
  // Holding the pointer locally makes release() act on the very mutex that issued the token.
  auto mutex = untrusted_host_mutex_;
  int token = -1;
  try {
    // Later reports wait here while an earlier question is open, so their dialogs do not pile up.
    // If the claim fails, nothing is asked and the trust value stays as it was.
    token = co_await mutex->claim_async();
  } catch (const Glib::Error& e) {
    HLOG_MESSAGE("Unable to lock mutex to prompt user about invalid certificate: %s", e.what().c_str());
    co_return;
  }
  co_await locked_prompt_untrusted_host_async(info, endpoint, service, validating);
  try {
    mutex->release(token);
  } catch (const Glib::Error& e) {
    HLOG_MESSAGE("Unable to release mutex after prompting user about invalid certificate: %s", e.what().c_str());
  }
}

void CertificateTrust::decide(Endpoint& endpoint, const Glib::RefPtr<Gio::TlsCertificate>& shown, bool trust) {
  // An answer about certificate A is dropped if the endpoint now holds B. An UNKNOWN trust value
  // then stays UNKNOWN, which lets the report about B get past the first check in
  // locked_prompt_untrusted_host_async().
  if (!same_certificate(endpoint.get_untrusted_certificate(), shown)) {
    HLOG_MESSAGE("%s presented another certificate meanwhile; asking again", endpoint.to_string().c_str());
    return;
  }
  endpoint.set_trust_untrusted_host(trust ? Trillian::TRUE_ : Trillian::FALSE_);
}

Halcyra::Task<void> CertificateTrust::locked_prompt_untrusted_host_async(std::shared_ptr<AccountInformation> info,
                                                                         std::shared_ptr<Endpoint> endpoint,
                                                                         Service service, bool validating) {
  // Tested only once the lock is held: when two connections report the same endpoint, the second
  // finds the first one's answer here and asks nothing. A refusal counts as an answer too.
  if (endpoint->get_trust_untrusted_host() != Trillian::UNKNOWN) co_return;
  // The question is about this certificate, whatever the server presents while it is asked.
  const auto certificate = endpoint->get_untrusted_certificate();
  const std::string peer = peer_of(*endpoint);
  const std::string purpose = TrustStore::kPurposeServerAuth;
  if (revoke_certs_) {
    HLOG_DEBUG("Auto-revoking certificate for %s...", peer.c_str());
    try {
      co_await store_.remove_pinned_certificate_async(certificate, purpose, peer);
    } catch (const Glib::Error& e) {
      // A failed removal does not stop the lookup below, so the old pin may still be found and
      // accepted.
      HLOG_MESSAGE("Unable to auto-revoke server certificate for %s: %s", peer.c_str(), e.what().c_str());
    }
  }
  // Stays false if the lookup fails, so an unreadable store leads to a question and not to
  // acceptance.
  bool pinned = false;
  try {
    pinned = co_await store_.is_certificate_pinned_async(certificate, purpose, peer);
  } catch (const Glib::Error& e) {
    HLOG_MESSAGE("Unable to check if server certificate for %s is pinned, assuming not: %s", peer.c_str(),
                 e.what().c_str());
  }
  // Comes before the validation test, so a pinned certificate is accepted during a validation as
  // well.
  if (pinned) {
    HLOG_DEBUG("Certificate for %s is pinned, accepting connection...", peer.c_str());
    decide(*endpoint, certificate, true);
    co_return;
  }
  // Both tests are needed: `validating` covers a validation that ended while this task waited for
  // the lock, the set covers one that began meanwhile.
  if (validating || validating_endpoints_.count(endpoint)) co_return;
  co_await prompt_for_untrusted_host(controller_.get_dialog_parent(), info, endpoint, service, false);
}

Halcyra::Task<void> CertificateTrust::prompt_for_untrusted_host(Gtk::Window* parent,
                                                                std::shared_ptr<AccountInformation> info,
                                                                std::shared_ptr<Endpoint> endpoint, Service service,
                                                                bool validating) {
  const auto certificate = endpoint->get_untrusted_certificate();
  CertificateWarningDialog dialog(parent, info, service, endpoint->get_tls_validation_warnings(), validating);
  const auto answer = co_await dialog.run_async();
  switch (answer) {
    case CertificateWarningDialog::Result::TRUST:
      decide(*endpoint, certificate, true);
      break;
    case CertificateWarningDialog::Result::ALWAYS_TRUST: {
      // The endpoint is trusted before the pin is written, so a store failure costs only the
      // lasting exception, not the present answer.
      decide(*endpoint, certificate, true);
      const std::string peer = peer_of(*endpoint);
      const std::string purpose = TrustStore::kPurposeServerAuth;
      HLOG_DEBUG("Pinning certificate for %s...", peer.c_str());
      // C++ does not allow co_await inside a catch block, so the error is copied out and its
      // dialog runs afterwards.
      std::optional<Glib::Error> failure;
      try {
        // The certificate the user saw, not whatever the endpoint holds by now.
        co_await store_.add_pinned_certificate_async(certificate, purpose, peer);
      } catch (const Glib::Error& e) {
        failure = e;
      }
      if (failure) {
        auto error = error_dialog_new(controller_.get_dialog_parent(), std::string(_("Unable to store server trust exception")),
                                      failure->what());
        co_await error->run_async();
      }
      break;
    }
    case CertificateWarningDialog::Result::DONT_TRUST:
      decide(*endpoint, certificate, false);
      try {
        const auto& accounts = Engine::get_instance()->get_accounts();
        // An account that is still being added is not in the engine's list, so there is nothing to
        // close for it.
        if (accounts.count(info->get_email().value_or("")))
          controller_.close_account(Engine::get_instance()->get_account_instance(info));
      } catch (const Glib::Error& e) {
        HLOG_MESSAGE("Unable to close account due to user trust issues: %s", e.what().c_str());
      }
      break;
  }
}

Halcyra::Task<CertificateTrust::EndpointCheck> CertificateTrust::validation_check_endpoint_for_tls_warnings(
    std::shared_ptr<AccountInformation> info, Service service, Result result) {
  EndpointCheck check{result};
  Gtk::Window* parent = controller_.get_dialog_parent();
  // A visible login dialog becomes the parent, so the question belongs to the window the user is
  // working in.
  if (auto* login = controller_.get_login_dialog(); login && login->get_visible()) parent = login;
  auto endpoint = info->get_endpoint_for_service(service);
  // Unlike the engine's path, an earlier refusal does not settle the matter here: anything but
  // TRUE_ asks again.
  if (endpoint->get_tls_validation_warnings() != 0 && endpoint->get_trust_untrusted_host() != Trillian::TRUE_) {
    co_await prompt_for_untrusted_host(parent, info, endpoint, service, true);
    check.prompted = true;
  }
  const Result failed = service == Service::IMAP ? Result::IMAP_CONNECTION_FAILED : Result::SMTP_CONNECTION_FAILED;
  // Trust is read again because the dialog may have changed it; trust given earlier counts too,
  // without a prompt. If both connections failed and only IMAP is now trusted, the IMAP flag is
  // cleared and the SMTP flag remains.
  if (endpoint->get_tls_validation_warnings() != 0 && endpoint->get_trust_untrusted_host() == Trillian::TRUE_ &&
      Engine::validation_result_is_all_set(check.result, failed)) {
    check.result = without(check.result, failed);
    check.retry = true;
  }
  co_return check;
}

Halcyra::Task<std::pair<Engine::ValidationResult, bool>> CertificateTrust::validation_check_for_tls_warnings_async(
    std::shared_ptr<AccountInformation> info, Result result) {
  // Warnings and trust are read after this pause, so what other tasks record in those 100 ms is
  // taken into account.
  co_await Scheduler::sleep_ms_async(100);
  auto imap = co_await validation_check_endpoint_for_tls_warnings(info, Service::IMAP, result);
  // Starts from the IMAP check's result; passing `result` again would bring back an IMAP failure
  // that was just cleared.
  auto smtp = co_await validation_check_endpoint_for_tls_warnings(info, Service::SMTP, imap.result);
  const Result now = smtp.result;
  if (imap.prompted && smtp.prompted && info->get_imap_endpoint()->get_is_trusted_or_never_connected() &&
      info->get_smtp_endpoint()->get_is_trusted_or_never_connected())
    co_return std::pair{now, true};
  if (now == Result::OK) co_return std::pair{now, true};
  // Reached only with problems left. If IMAP's failure was cleared but SMTP's was not, this
  // returns SMTP_CONNECTION_FAILED with false.
  co_return std::pair{now, imap.retry && smtp.retry};
}

}  // namespace Mirel
