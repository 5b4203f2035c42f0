#pragma once
// What the SMTP client needs of the server endpoint it connects through: the connect, the STARTTLS
// decision and upgrade, and the name that identifies the server in logs and error texts. The engine's
// endpoint comes in through EngineEndpoint; tests put endpoints of their own behind it.
#include <giomm/cancellable.h>
#include <giomm/iostream.h>
#include <giomm/socketconnection.h>
#include <giomm/tlsclientconnection.h>

#include <string>

#include "common/task.h"
#include "mail/engine/api/endpoint.h"

namespace Mirel::Smtp {

using AttemptStarttls = EndpointAttemptStarttls;

class ServerEndpoint {
 public:
  virtual ~ServerEndpoint() = default;

  // A connected socket, wrapped in TLS from the first byte when the endpoint says so.
  virtual Halcyra::Task<Glib::RefPtr<Gio::SocketConnection>> connect_async(
      Glib::RefPtr<Gio::Cancellable> cancellable) = 0;
  // YES when the endpoint wants STARTTLS and the server offers it, HALT when it wants it and the
  // server does not, NO otherwise (also for TLS from the first byte).
  virtual AttemptStarttls attempt_starttls(bool server_supports_starttls) const = 0;
  // The handshake over an open plain stream, certificate checks included.
  virtual Halcyra::Task<Glib::RefPtr<Gio::TlsClientConnection>> starttls_handshake_async(
      Glib::RefPtr<Gio::IOStream> base, Glib::RefPtr<Gio::Cancellable> cancellable) = 0;
  virtual std::string to_string() const = 0;
};

}  // namespace Mirel::Smtp
