#pragma once
// Endpoints for the Dovecot fixture and small waits shared by the connection, session and pool tests.
#include <gio/gio.h>

#include <memory>
#include <string>

#include "mail/engine/api/endpoint.h"
#include "tests/support/dovecot-fixture.h"

namespace Mirel::Imap::ImapTest {

enum class Security { PLAIN, STARTTLS, TLS };

// The fixture's certificate is self-signed; these endpoints accept it for who it names (127.0.0.1)
// without asking, as if the user had trusted it. `trusting` false keeps every check, for the
// untrusted-host paths.
inline std::shared_ptr<Endpoint> fixture_endpoint(const Halcyra::Test::DovecotFixture& server,
                                                  Security security, bool trusting = true) {
  EndpointFlags flags = EndpointFlags::NONE;
  uint16_t port = server.imap_port();
  if (security == Security::TLS) {
    flags = flags | EndpointFlags::SSL;
    port = server.imaps_port();
  } else if (security == Security::STARTTLS) {
    flags = flags | EndpointFlags::STARTTLS;
  }
  auto endpoint = Endpoint::create(server.host(), port, flags, 30);
  if (trusting)
    endpoint->set_tls_validation_flags(
        GTlsCertificateFlags(G_TLS_CERTIFICATE_VALIDATE_ALL & ~G_TLS_CERTIFICATE_UNKNOWN_CA));
  return endpoint;
}

inline std::shared_ptr<Endpoint> loopback_endpoint(uint16_t port) {
  return Endpoint::create("127.0.0.1", port, EndpointFlags::NONE, 30);
}

}  // namespace Mirel::Imap::ImapTest
