#pragma once
// The engine's endpoint as the SMTP client reaches it.
#include <memory>

#include "mail/engine/api/endpoint.h"
#include "mail/engine/smtp/server-endpoint.h"

namespace Mirel::Smtp {

class EngineEndpoint : public ServerEndpoint {
 public:
  explicit EngineEndpoint(std::shared_ptr<Endpoint> endpoint) : endpoint_(std::move(endpoint)) {}

  const std::shared_ptr<Endpoint>& get_endpoint() const { return endpoint_; }

  Halcyra::Task<Glib::RefPtr<Gio::SocketConnection>> connect_async(
      Glib::RefPtr<Gio::Cancellable> cancellable) override {
    return endpoint_->connect_async(std::move(cancellable));
  }
  AttemptStarttls attempt_starttls(bool server_supports_starttls) const override {
    return endpoint_->attempt_starttls(server_supports_starttls);
  }
  Halcyra::Task<Glib::RefPtr<Gio::TlsClientConnection>> starttls_handshake_async(
      Glib::RefPtr<Gio::IOStream> base, Glib::RefPtr<Gio::Cancellable> cancellable) override {
    return endpoint_->starttls_handshake_async(std::move(base), std::move(cancellable));
  }
  std::string to_string() const override { return endpoint_->to_string(); }

 private:
  std::shared_ptr<Endpoint> endpoint_;
};

}  // namespace Mirel::Smtp
