// Checking account settings against the registered accounts and, on request, against the servers.
#include "common/log.h"
#include "mail/engine/api/engine-error.h"
#include "mail/engine/api/engine.h"
#include "mail/engine/imap/api/imap-error.h"
#include "mail/engine/imap/transport/client-session.h"
#include "mail/engine/smtp/smtp-client-session.h"
#include "mail/engine/smtp/smtp-error.h"
#include "mail/engine/util/util-string.h"

namespace Mirel {

namespace {

using Result = Engine::ValidationResult;

// Settings that ask for neither kind of TLS say so on purpose (a missing choice means TLS), so only
// they may send credentials in clear to a server off loopback.
bool allows_cleartext(const Endpoint& endpoint) {
  return !endpoint.get_is_ssl() && !endpoint.get_use_starttls();
}

// Works in two stages so that the result can tell a server that cannot be reached from one that
// refuses the login: the login is tried only if connecting left the result at OK. The handlers
// merely record a result, so each path runs on to the disconnect at the end.
Halcyra::Task<Result> check_imap(std::shared_ptr<AccountInformation> account,
                                 Glib::RefPtr<Gio::Cancellable> cancellable) {
  auto endpoint = account->get_imap_endpoint();
  auto session = Imap::ClientSession::create(endpoint);
  session->set_allow_cleartext_login(allows_cleartext(*endpoint));
  Result result = Result::OK;
  try {
    co_await session->connect_async(cancellable);
  } catch (const Glib::Error& e) {
    HLOG_DEBUG("Error connecting to IMAP server: %s", e.what().c_str());
    result = Result::IMAP_CONNECTION_FAILED;
  }
  if (result == Result::OK) {
    try {
      auto credentials = account->get_imap_credentials();
      co_await session->initiate_session_async(credentials, cancellable);
      // The login can return without throwing and still leave the session short of AUTHORIZED;
      // that counts as refused credentials too.
      if (session->get_protocol_state() != Imap::ClientSession::ProtocolState::AUTHORIZED)
        result = Result::IMAP_CREDENTIALS_INVALID;
    } catch (const Glib::Error& e) {
      HLOG_DEBUG("Error validating IMAP account info: %s", e.what().c_str());
      // Only UNAUTHENTICATED blames the credentials; another error at this stage, such as a
      // connection lost during the login, counts as a connection failure.
      result = Imap::is_error(e, Imap::Error::UNAUTHENTICATED) ? Result::IMAP_CREDENTIALS_INVALID
                                                               : Result::IMAP_CONNECTION_FAILED;
    }
  }
  // Without the caller's cancellable: a cancelled check still leaves its session closed.
  try {
    // An error while closing is dropped, so it cannot replace the result already found.
    co_await session->disconnect_async();
  } catch (const Glib::Error&) {
  }
  co_return result;
}

Halcyra::Task<Result> check_smtp(std::shared_ptr<AccountInformation> account,
                                 Glib::RefPtr<Gio::Cancellable> cancellable) {
  auto endpoint = account->get_smtp_endpoint();
  auto session = Smtp::ClientSession::create(endpoint);
  session->set_allow_cleartext_auth(allows_cleartext(*endpoint));
  Result result = Result::OK;
  try {
    std::shared_ptr<const Credentials> credentials = account->get_smtp_credentials();
    co_await session->login_async(credentials, cancellable);
  } catch (const Glib::Error& e) {
    HLOG_DEBUG("Error validating SMTP account info: %s", e.what().c_str());
    // One call both connects and logs in, so the error's code alone separates the cases:
    // AUTH_REJECTED gives SMTP_CREDENTIALS_INVALID, while a closed port gives
    // SMTP_CONNECTION_FAILED.
    result = Smtp::is_error(e, Smtp::Error::AUTH_REJECTED) ? Result::SMTP_CREDENTIALS_INVALID
                                                           : Result::SMTP_CONNECTION_FAILED;
  }
  // Placed after the handler because C++ allows no co_await inside a catch block; it runs after a
  // failed login as well.
  co_await session->logout_async(true);
  co_return result;
}

}  // namespace

// Gathers findings as flags instead of stopping at the first, so one call can report a taken
// nickname together with a failed server. OK adds nothing when combined with a flag.
Halcyra::Task<Engine::ValidationResult> Engine::validate_account_information_async(
    std::shared_ptr<AccountInformation> account, ValidationOption options,
    Glib::RefPtr<Gio::Cancellable> cancellable) {
  check_opened();
  Result result = Result::OK;
  const auto& email = account->get_email();
  const std::string nickname = account->get_nickname().value_or("");
  for (const auto& [registered_email, registered] : accounts_) {
    // Accounts without a nickname are told apart by their addresses.
    if (email != registered_email && !nickname.empty() &&
        String::stri_equal(registered->get_nickname().value_or(""), nickname))
      result = result | Result::INVALID_NICKNAME;
    if (!validation_option_is_all_set(options, ValidationOption::UPDATING_EXISTING) &&
        email == registered_email)
      result = result | Result::EMAIL_EXISTS;
  }
  if (!validation_option_is_all_set(options, ValidationOption::CHECK_CONNECTIONS)) co_return result;

  // Held in a local so that the connection lasts through both checks and ends when the coroutine
  // finishes.
  Halcyra::ScopedConnection relay = relay_untrusted_host(account);
  // The checks run one after the other, and the SMTP one starts whatever the IMAP one found.
  result = result | co_await check_imap(account, cancellable);
  result = result | co_await check_smtp(account, cancellable);
  co_return result;
}

}  // namespace Mirel
