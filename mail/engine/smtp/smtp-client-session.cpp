#include "mail/engine/smtp/smtp-client-session.h"

#include "common/log.h"
#include "common/printf.h"
#include "mail/engine/smtp/rfc822-outgoing-message.h"
#include "mail/engine/smtp/smtp-error.h"
#include "mail/engine/util/util-ascii.h"

namespace Mirel::Smtp {

ClientSession::ClientSession(std::shared_ptr<ServerEndpoint> endpoint) : connection_(std::move(endpoint)) {}

Halcyra::Task<Greeting> ClientSession::login_async(std::shared_ptr<const Credentials> credentials,
                                                   CancellableRef cancellable) {
  const auto exists = [this] {
    raise(Error::CONNECTION_EXISTS, Halcyra::format("Connection to %s already exists", to_string().c_str()));
  };
  if (connection_.is_connected()) exists();
  std::optional<Greeting> greeting = co_await connection_.connect_async(cancellable);
  if (!greeting) exists();
  co_await connection_.establish_connection_async(cancellable);
  notify_connected(*greeting);
  if (credentials)
    notify_authenticated(co_await attempt_authentication_async(std::move(credentials), cancellable));
  co_return std::move(*greeting);
}

Halcyra::Task<std::shared_ptr<const Authenticator>> ClientSession::attempt_authentication_async(
    std::shared_ptr<const Credentials> credentials, CancellableRef cancellable) {
  // Announced mechanisms first, PLAIN before LOGIN; both are always tried.
  std::vector<std::string> mechanisms;
  const auto add = [&](const std::string& name) {
    for (const auto& m : mechanisms)
      if (Ascii::stri_equal(m, name)) return;
    mechanisms.push_back(name);
  };
  if (auto capabilities = connection_.get_capabilities()) {
    if (capabilities->has_setting("auth", std::string("plain"))) add("plain");
    if (capabilities->has_setting("auth", std::string("login"))) add("login");
  }
  add("plain");
  add("login");

  for (const auto& mechanism : mechanisms) {
    std::shared_ptr<const Authenticator> authenticator;
    if (mechanism == "plain")
      authenticator = std::make_shared<PlainAuthenticator>(credentials);
    else
      authenticator = std::make_shared<LoginAuthenticator>(credentials);
    HLOG_DEBUG("[%s] Attempting %s authenticator", to_string().c_str(), authenticator->to_string().c_str());
    Response reply = co_await connection_.authenticate_async(authenticator, cancellable);
    if (reply.get_code().is_success_completed()) co_return authenticator;
  }
  raise(Error::AUTH_REJECTED, Halcyra::format("Unable to authenticate with %s", to_string().c_str()));
}

Halcyra::Task<void> ClientSession::send_email_async(std::shared_ptr<const RFC822::MailboxAddress> from,
                                                    std::shared_ptr<const RFC822::Message> email,
                                                    CancellableRef cancellable) {
  check_connected();
  MailRequest mail(*from);
  std::shared_ptr<const OutgoingMessage> outgoing = std::make_shared<Rfc822OutgoingMessage>(std::move(email));
  co_await send_async(mail, outgoing, cancellable);
}

Halcyra::Task<void> ClientSession::send_email_async(std::string from,
                                                    std::shared_ptr<const OutgoingMessage> email,
                                                    CancellableRef cancellable) {
  check_connected();
  auto mail = MailRequest::create_plain(from);
  co_await send_async(mail, std::move(email), cancellable);
}

void ClientSession::check_connected() const {
  if (!connection_.is_connected())
    raise(Error::NO_CONNECTION, Halcyra::format("Not connected to %s", to_string().c_str()));
}

Halcyra::Task<void> ClientSession::send_async(MailRequest mail, std::shared_ptr<const OutgoingMessage> email,
                                              CancellableRef cancellable) {
  if (needs_reset_) {
    Request request(Command::RSET);
    Response reply = co_await connection_.transaction_async(request, cancellable);
    if (!reply.get_code().is_success_completed()) reply.throw_error("Unable to RSET");
    needs_reset_ = false;
  }

  if (!email->has_sender()) raise(Error::MESSAGE_INCOMPLETE, "No sender in message");

  Response reply = co_await connection_.transaction_async(mail, cancellable);
  if (!reply.get_code().is_success_completed())
    reply.throw_error(Halcyra::format("\"%s\" failed", mail.to_string().c_str()));
  needs_reset_ = true;

  auto recipients = email->get_recipient_addresses();
  if (recipients.empty()) raise(Error::MESSAGE_INCOMPLETE, "No recipients in message");
  co_await send_rcpts_async(std::move(recipients), cancellable);

  auto data = email->get_network_buffer_without_bcc();
  reply = co_await connection_.send_data_async(std::move(data), true, cancellable);
  if (!reply.get_code().is_success_completed()) reply.throw_error("Unable to send message");
  needs_reset_ = false;
}

Halcyra::Task<void> ClientSession::send_rcpts_async(std::vector<std::string> addresses,
                                                    CancellableRef cancellable) {
  for (const auto& address : addresses) {
    const auto rcpt = RcptRequest::create_plain(address);
    Response reply = co_await connection_.transaction_async(rcpt, cancellable);
    if (reply.get_code().is_success_completed()) continue;
    if (reply.get_code().get_status() == ResponseCodeStatus::PERMANENT_FAILURE)
      reply.throw_error(Halcyra::format("recipient \"%s\" denied by smtp server", rcpt.to_string().c_str()),
                        Error::RECIPIENT_REFUSED);
    reply.throw_error(Halcyra::format("\"%s\" failed", rcpt.to_string().c_str()));
  }
}

Halcyra::Task<std::optional<Response>> ClientSession::logout_async(bool disconnect_only,
                                                                   CancellableRef cancellable) {
  std::optional<Response> reply;
  if (!disconnect_only && connection_.get_stream_failed()) {
    HLOG_DEBUG("[%s] Not sending QUIT after a failed exchange", to_string().c_str());
  } else if (!disconnect_only) {
    try {
      reply = co_await connection_.quit_async(cancellable);
    } catch (const Glib::Error& e) {
      HLOG_MESSAGE("Unable to QUIT: %s", e.what().c_str());
    }
  }
  try {
    if (co_await connection_.disconnect_async(cancellable)) notify_disconnected();
  } catch (const Glib::Error& e) {
    HLOG_MESSAGE("Unable to disconnect: %s", e.what().c_str());
  }
  needs_reset_ = false;
  co_return reply;
}

}  // namespace Mirel::Smtp
