#pragma once
// The engine's SMTP client as seen from outside: log in (connect, hello, STARTTLS, authentication),
// send one message at a time, log out. The same session is logged in and out any number of times.
// Main loop only; callers never overlap login, send and logout on one session.
#include <sigc++/signal.h>

#include <memory>
#include <optional>
#include <string>

#include "common/task.h"
#include "mail/engine/rfc822/rfc822-mailbox-address.h"
#include "mail/engine/rfc822/rfc822-message.h"
#include "mail/engine/smtp/engine-endpoint.h"
#include "mail/engine/smtp/outgoing-message.h"
#include "mail/engine/smtp/server-endpoint.h"
#include "mail/engine/smtp/smtp-authenticator.h"
#include "mail/engine/smtp/smtp-client-connection.h"
#include "mail/engine/smtp/smtp-greeting.h"

namespace Mirel::Smtp {

class ClientSession {
 public:
  using CancellableRef = Glib::RefPtr<Gio::Cancellable>;

  explicit ClientSession(std::shared_ptr<ServerEndpoint> endpoint);
  static std::shared_ptr<ClientSession> create(std::shared_ptr<ServerEndpoint> endpoint) {
    return std::make_shared<ClientSession>(std::move(endpoint));
  }
  // On the account's endpoint, as the engine's callers make it.
  static std::shared_ptr<ClientSession> create(std::shared_ptr<Endpoint> endpoint) {
    return create(std::make_shared<EngineEndpoint>(std::move(endpoint)));
  }
  virtual ~ClientSession() = default;
  ClientSession(const ClientSession&) = delete;
  ClientSession& operator=(const ClientSession&) = delete;

  ClientConnection& get_connection() { return connection_; }
  const ClientConnection& get_connection() const { return connection_; }
  bool get_needs_reset() const { return needs_reset_; }
  // Set from the account's settings where its user explicitly accepts AUTH over a plain connection.
  void set_allow_cleartext_auth(bool allow) { connection_.set_allow_cleartext_auth(allow); }
  std::string to_string() const { return connection_.to_string(); }

  // The greeting. Without credentials (null) no AUTH is sent. After a failure the caller logs out before the
  // next login, which otherwise fails with CONNECTION_EXISTS.
  Halcyra::Task<Greeting> login_async(std::shared_ptr<const Credentials> credentials,
                                      CancellableRef cancellable = {});
  // `from` is the envelope sender; the message's own sender is only required to exist. The data is
  // the network form of the message's copy without Bcc; Bcc recipients get their RCPT all the same.
  Halcyra::Task<void> send_email_async(std::shared_ptr<const RFC822::MailboxAddress> from,
                                       std::shared_ptr<const RFC822::Message> email,
                                       CancellableRef cancellable = {});
  // The same for a message in any form, with the envelope sender's bare address.
  Halcyra::Task<void> send_email_async(std::string from, std::shared_ptr<const OutgoingMessage> email,
                                       CancellableRef cancellable = {});
  // The reply to QUIT, or none when it was skipped or failed; never raises.
  Halcyra::Task<std::optional<Response>> logout_async(bool disconnect_only, CancellableRef cancellable = {});

  sigc::signal<void(const Greeting&)>& signal_connected() { return connected_; }
  sigc::signal<void(std::shared_ptr<const Authenticator>)>& signal_authenticated() { return authenticated_; }
  sigc::signal<void()>& signal_disconnected() { return disconnected_; }

 protected:
  virtual void notify_connected(const Greeting& greeting) { connected_.emit(greeting); }
  virtual void notify_authenticated(std::shared_ptr<const Authenticator> authenticator) {
    authenticated_.emit(authenticator);
  }
  virtual void notify_disconnected() { disconnected_.emit(); }

 private:
  Halcyra::Task<std::shared_ptr<const Authenticator>> attempt_authentication_async(
      std::shared_ptr<const Credentials> credentials, CancellableRef cancellable);
  void check_connected() const;
  Halcyra::Task<void> send_async(MailRequest mail, std::shared_ptr<const OutgoingMessage> email,
                                 CancellableRef cancellable);
  Halcyra::Task<void> send_rcpts_async(std::vector<std::string> addresses, CancellableRef cancellable);

  ClientConnection connection_;
  bool needs_reset_ = false;
  sigc::signal<void(const Greeting&)> connected_;
  sigc::signal<void(std::shared_ptr<const Authenticator>)> authenticated_;
  sigc::signal<void()> disconnected_;
};

}  // namespace Mirel::Smtp
