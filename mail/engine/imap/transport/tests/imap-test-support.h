#pragma once
// Endpoints for the Dovecot fixture and small waits shared by the connection, session and pool tests.
#include <gio/gio.h>
#include <ifaddrs.h>
#include <netinet/in.h>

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
                                                  Security security, bool trusting = true,
                                                  EndpointFlags flags = EndpointFlags::NONE) {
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

inline std::shared_ptr<Endpoint> loopback_endpoint(uint16_t port, EndpointFlags flags = EndpointFlags::NONE) {
  auto endpoint = Endpoint::create("127.0.0.1", port, flags, 30);
  // The scripted server's certificate is the fixtures' one, trusted as the Dovecot endpoints trust it.
  endpoint->set_tls_validation_flags(
      GTlsCertificateFlags(G_TLS_CERTIFICATE_VALIDATE_ALL & ~G_TLS_CERTIFICATE_UNKNOWN_CA));
  return endpoint;
}

// An IPv4 address of this machine other than loopback, or "" when it has none.
inline std::string non_loopback_ipv4() {
  ifaddrs* all = nullptr;
  if (getifaddrs(&all) != 0) return "";
  std::string found;
  for (ifaddrs* i = all; i && found.empty(); i = i->ifa_next) {
    if (!i->ifa_addr || i->ifa_addr->sa_family != AF_INET) continue;
    GSocketAddress* address = g_socket_address_new_from_native(i->ifa_addr, sizeof(sockaddr_in));
    GInetAddress* inet = g_inet_socket_address_get_address(G_INET_SOCKET_ADDRESS(address));
    if (!g_inet_address_get_is_loopback(inet)) {
      char* text = g_inet_address_to_string(inet);
      found = text;
      g_free(text);
    }
    g_object_unref(address);
  }
  freeifaddrs(all);
  return found;
}

}  // namespace Mirel::Imap::ImapTest
