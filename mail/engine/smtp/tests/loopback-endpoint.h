#pragma once
// An endpoint for the tests and the benchmark: host and port on loopback, TLS from the start or by
// STARTTLS, trusting only the given database (the fixture's certificate).
#include <giomm/tlsdatabase.h>

#include "mail/engine/smtp/server-endpoint.h"

namespace Mirel::Smtp::Test {

class LoopbackEndpoint : public ServerEndpoint {
 public:
  enum class Tls { NONE, IMPLICIT, STARTTLS };

  LoopbackEndpoint(std::string host, uint16_t port, Tls tls, Glib::RefPtr<Gio::TlsDatabase> database = {},
                   unsigned timeout_sec = 20);
  static std::shared_ptr<LoopbackEndpoint> create(std::string host, uint16_t port, Tls tls,
                                                  Glib::RefPtr<Gio::TlsDatabase> database = {}) {
    return std::make_shared<LoopbackEndpoint>(std::move(host), port, tls, std::move(database));
  }

  Halcyra::Task<Glib::RefPtr<Gio::SocketConnection>> connect_async(
      Glib::RefPtr<Gio::Cancellable> cancellable) override;
  AttemptStarttls attempt_starttls(bool server_supports_starttls) const override;
  Halcyra::Task<Glib::RefPtr<Gio::TlsClientConnection>> starttls_handshake_async(
      Glib::RefPtr<Gio::IOStream> base, Glib::RefPtr<Gio::Cancellable> cancellable) override;
  std::string to_string() const override;

  int connects() const { return connects_; }

 private:
  std::string host_;
  uint16_t port_;
  Tls tls_;
  Glib::RefPtr<Gio::TlsDatabase> database_;
  unsigned timeout_sec_;
  int connects_ = 0;
};

// Gio::init() for a test program, once.
void init_gio();

}  // namespace Mirel::Smtp::Test
