/*
 * Opens connections to one mail server and decides for each TLS handshake whether the server's
 * certificate may pass. TLS from the first byte and the STARTTLS upgrade share one way of building
 * the TLS connection, which hooks a certificate check into the handshake before it starts. The
 * check joins what the handshake found with a lookup in the trust database; if problems remain,
 * they are recorded and compared with the user's last answer. Without a matching "yes" the
 * handshake fails and a signal asks the user, whose answer can only help a later connection.
 */
#include "mail/engine/api/endpoint.h"

#include <giomm/init.h>

#include "common/awaiters.h"
#include "common/log.h"
#include "common/printf.h"

namespace Mirel {

namespace {

const char* value_name(EndpointSecurityType type) {
  switch (type) {
    case EndpointSecurityType::SSL:
      return "MIREL_ENDPOINT_SECURITY_TYPE_SSL";
    case EndpointSecurityType::STARTTLS:
      return "MIREL_ENDPOINT_SECURITY_TYPE_STARTTLS";
    default:
      return "MIREL_ENDPOINT_SECURITY_TYPE_NONE";
  }
}

// What an accept-certificate handler needs; the connection may outlive the endpoint.
struct CertificateHandler {
  // Weak because the connection's signal owns this struct: a strong pointer would keep the
  // endpoint alive as long as the connection.
  std::weak_ptr<Endpoint> endpoint;
  EndpointSecurityType type;
};

// Takes over `error`, which the caller must not free, and throws it as the glibmm exception type
// registered for its domain.
[[noreturn]] void throw_gerror(GError* error) { Glib::Error::throw_exception(error); }

}  // namespace

std::string to_string(EndpointSecurityType type) {
  switch (type) {
    case EndpointSecurityType::SSL:
      return "ssl";
    case EndpointSecurityType::STARTTLS:
      return "starttls";
    default:
      return "none";
  }
}

std::shared_ptr<Endpoint> Endpoint::create(const std::string& host, uint16_t port, EndpointFlags flags,
                                           unsigned timeout_sec) {
  // The constructor is private, so std::make_shared cannot reach it. The endpoint has to live in a
  // shared_ptr, since connecting uses shared_from_this() and the certificate handler
  // weak_from_this().
  return std::shared_ptr<Endpoint>(new Endpoint(host, port, flags, timeout_sec));
}

Endpoint::Endpoint(const std::string& host, uint16_t port, EndpointFlags flags, unsigned timeout_sec)
    : flags_(flags), timeout_sec_(timeout_sec) {
  // giomm's wrapper types must be registered before the first Gio object is made; repeated calls
  // do no harm.
  Gio::init();
  remote_address_ = Gio::NetworkAddress::create(host, port);
}

Endpoint::~Endpoint() {
  if (socket_client_) {
    g_signal_handlers_disconnect_by_data(socket_client_, this);
    g_object_unref(socket_client_);
  }
}

// With no problematic certificate seen so far, a "yes" stores a null certificate. It then matches
// nothing, and the first certificate with problems turns the trust back to unknown.
void Endpoint::set_trust_untrusted_host(Trillian trust) {
  // A "yes" is about the certificate the user was shown, and no other.
  trusted_certificate_ =
      trust == Trillian::TRUE_ ? untrusted_certificate_.get() : Glib::RefPtr<Gio::TlsCertificate>();
  trust_.set(trust);
}

bool Endpoint::get_is_trusted_or_never_connected() const {
  // The warnings never return to 0 once a certificate had problems, so from then on only an
  // explicit "yes" counts. Unknown trust gives true with warnings 0, but false with warnings 8
  // (expired).
  if (warnings_.get() != 0) return trust_.get() == Trillian::TRUE_;
  return trust_.get() != Trillian::FALSE_;
}

// Made on the first connect and reused by later ones, so the time-out is set once. The endpoint
// keeps the reference; callers must not release the pointer.
GSocketClient* Endpoint::socket_client() {
  if (socket_client_) return socket_client_;
  socket_client_ = g_socket_client_new();
  g_socket_client_set_timeout(socket_client_, timeout_sec_);
  return socket_client_;
}

GTlsDatabase* Endpoint::trust_database() {
  if (const auto& database = trust_database_for_testing()) return database->gobj();
  // GIO loads the system's trusted certificates once per process and keeps them.
  return g_tls_backend_get_default_database(g_tls_backend_get_default());
}

void Endpoint::set_trust_database_for_testing(Glib::RefPtr<Gio::TlsDatabase> database) {
  trust_database_for_testing() = std::move(database);
}

Glib::RefPtr<Gio::TlsDatabase>& Endpoint::trust_database_for_testing() {
  // One slot for the whole process: a change also reaches endpoints that already exist, from their
  // next chain check on.
  static Glib::RefPtr<Gio::TlsDatabase> database;
  return database;
}

GTlsClientConnection* Endpoint::new_tls_connection(GIOStream* base, EndpointSecurityType type) {
  // Made without a database: with one, every connection would read the system's whole certificate
  // bundle again for its own use. The chain is checked against the process's one trust database
  // when the handshake reports it unchecked (see prepare_tls).
  GError* error = nullptr;
  // The server identity lets the handshake notice a certificate issued for another host. Of the
  // two closing nullptrs, the first is the value of "database" and the second ends the property
  // list.
  auto* connection = static_cast<GTlsClientConnection*>(g_initable_new(
      g_tls_backend_get_client_connection_type(g_tls_backend_get_default()), nullptr, &error,
      "base-io-stream", base, "server-identity", remote_address_->gobj(), "database", nullptr, nullptr));
  if (!connection) throw_gerror(error);
  prepare_tls(connection, type);
  return connection;
}

// Has to run before the handshake starts, or the certificate would be judged without the handler.
// The type travels with the handler because the connection itself does not tell how its TLS was
// started.
void Endpoint::prepare_tls(GTlsClientConnection* connection, EndpointSecurityType type) {
  G_GNUC_BEGIN_IGNORE_DEPRECATIONS
  g_tls_client_connection_set_validation_flags(connection, validation_flags_.get());
  G_GNUC_END_IGNORE_DEPRECATIONS
  auto* handler = new CertificateHandler{weak_from_this(), type};
  auto accept = +[](GTlsConnection* conn, GTlsCertificate* cert, GTlsCertificateFlags found,
                    gpointer data) -> gboolean {
    auto* h = static_cast<CertificateHandler*>(data);
    // Locking keeps the endpoint alive during the whole decision. If it is already gone, nobody
    // can vouch for the certificate, so it is rejected.
    auto endpoint = h->endpoint.lock();
    if (!endpoint) return FALSE;
    // Example with all flags counting: the handshake finds 3 (unknown CA 1, bad identity 2). 3 &
    // ~1 leaves 2, so a chain result of 0 gives 2 and a chain result of 1 gives 3.
    try {
      // Without a database the handshake cannot know the issuer; everything else it found stands.
      auto problems =
          GTlsCertificateFlags(endpoint->verify_chain(conn, cert) | (found & ~G_TLS_CERTIFICATE_UNKNOWN_CA &
                                                                     endpoint->get_tls_validation_flags()));
      if (problems == 0) return TRUE;
      return endpoint->accept_certificate(h->type, conn, cert, problems);
    } catch (...) {
      // Nothing may cross back into the TLS layer; a handler that fails rejects.
      HLOG_CRITICAL("certificate decision for %s failed", endpoint->to_string().c_str());
      return FALSE;
    }
  };
  // The closure owns `handler`: GLib runs the delete function when the signal is disconnected or
  // the connection is finalized, so the struct lasts as long as the callback can run.
  g_signal_connect_data(
      connection, "accept-certificate", G_CALLBACK(accept), handler,
      [](gpointer data, GClosure*) { delete static_cast<CertificateHandler*>(data); }, GConnectFlags(0));
}

GTlsCertificateFlags Endpoint::verify_chain(GTlsConnection* connection, GTlsCertificate* certificate) {
  GTlsDatabase* database = trust_database();
  // With nothing to check against, the issuer counts as unknown instead of the chain counting as
  // good.
  if (!database) return GTlsCertificateFlags(G_TLS_CERTIFICATE_UNKNOWN_CA & validation_flags_.get());
  GError* error = nullptr;
  // Runs synchronously inside the handshake's callback and without a cancellable, so cancelling
  // the connect does not interrupt it.
  auto problems = g_tls_database_verify_chain(
      database, certificate, G_TLS_DATABASE_PURPOSE_AUTHENTICATE_SERVER,
      G_SOCKET_CONNECTABLE(remote_address_->gobj()), g_tls_connection_get_interaction(connection),
      G_TLS_DATABASE_VERIFY_NONE, nullptr, &error);
  // A check that could not be carried out must not read as "no problems", hence the generic error
  // bit.
  if (error) {
    HLOG_DEBUG("Checking the certificate of %s failed: %s", to_string().c_str(), error->message);
    g_error_free(error);
    problems = GTlsCertificateFlags(problems | G_TLS_CERTIFICATE_GENERIC_ERROR);
  }
  // The same choice of problems that count as a connection made with the database would apply.
  return GTlsCertificateFlags(problems & validation_flags_.get());
}

// Called only with at least one problem that counts. True lets the handshake go on, false makes it
// fail.
bool Endpoint::accept_certificate(EndpointSecurityType type, GTlsConnection* connection,
                                  GTlsCertificate* certificate, GTlsCertificateFlags problems) {
  HLOG_MESSAGE("%s TLS warnings connecting to %s: %Xh (%s)", value_name(type), to_string().c_str(),
               unsigned(problems), tls_flags_to_string(problems).c_str());
  // Compares the certificates' contents, not the pointers, since a new handshake brings a new
  // certificate object.
  bool same_as_trusted = trusted_certificate_ && certificate &&
                         g_tls_certificate_is_same(trusted_certificate_->gobj(), certificate);
  if (trust_.get() == Trillian::TRUE_ && !same_as_trusted) {
    // Not the certificate the user said yes to: ask again instead of letting it pass.
    trusted_certificate_.reset();
    trust_.set(Trillian::UNKNOWN);
  }
  // Both values are stored before the signal goes out: a handler reads them to show the user, and
  // set_trust_untrusted_host() takes the certificate to trust from here.
  warnings_.set(problems);
  untrusted_certificate_.set(Glib::wrap(certificate, true));
  // After the reset above, TRUE_ can only mean that this very certificate was accepted earlier.
  if (trust_.get() == Trillian::TRUE_) return true;
  // Emitted for an earlier "no" as well as for unknown. The result stays false even if a handler
  // records a "yes" during the signal; that answer serves the next attempt.
  untrusted_host_.emit(type, Glib::wrap(connection, true));
  return false;
}

Halcyra::Task<Glib::RefPtr<Gio::SocketConnection>> Endpoint::connect_async(
    Glib::RefPtr<Gio::Cancellable> cancellable) {
  // Keeps the endpoint, and with it the socket client and address used below, alive while the
  // coroutine is suspended.
  auto self = shared_from_this();
  GSocketClient* client = socket_client();
  auto result = co_await Halcyra::gio_c([&](GAsyncReadyCallback callback, gpointer data) {
    g_socket_client_connect_async(client, G_SOCKET_CONNECTABLE(remote_address_->gobj()),
                                  cancellable ? cancellable->gobj() : nullptr, callback, data);
  });
  GError* error = nullptr;
  GSocketConnection* connection = g_socket_client_connect_finish(client, result->gobj(), &error);
  if (!connection) throw_gerror(error);
  // Frees the connection on each path that throws from here on.
  std::unique_ptr<GSocketConnection, decltype(&g_object_unref)> plain(connection, &g_object_unref);
  if (G_IS_TCP_CONNECTION(connection))
    g_tcp_connection_set_graceful_disconnect(G_TCP_CONNECTION(connection),
                                             is_any_set(flags_, EndpointFlags::GRACEFUL_DISCONNECT));
  // A STARTTLS endpoint leaves here too, still in clear; the caller upgrades the stream later with
  // starttls_handshake_async(). The wrapper takes over the released reference.
  if (!get_is_ssl()) co_return Glib::wrap(plain.release());

  // TLS from the first byte, wrapped as the socket client itself would: a TCP connection whose
  // streams are the TLS ones.
  std::unique_ptr<GTlsClientConnection, decltype(&g_object_unref)> tls(
      new_tls_connection(G_IO_STREAM(connection), EndpointSecurityType::SSL), &g_object_unref);
  auto handshake = co_await Halcyra::gio_c([&](GAsyncReadyCallback callback, gpointer data) {
    g_tls_connection_handshake_async(G_TLS_CONNECTION(tls.get()), G_PRIORITY_DEFAULT,
                                     cancellable ? cancellable->gobj() : nullptr, callback, data);
  });
  // A certificate refused by the handler surfaces here as a handshake error.
  if (!g_tls_connection_handshake_finish(G_TLS_CONNECTION(tls.get()), handshake->gobj(), &error))
    throw_gerror(error);
  // The wrapper holds its own reference to the TLS connection, which holds the plain one, so both
  // guards may let go on return.
  GSocketConnection* wrapped =
      g_tcp_wrapper_connection_new(G_IO_STREAM(tls.get()), g_socket_connection_get_socket(connection));
  // The wrapper is a connection object of its own and does not inherit the setting made on the
  // plain one.
  if (G_IS_TCP_CONNECTION(wrapped))
    g_tcp_connection_set_graceful_disconnect(G_TCP_CONNECTION(wrapped),
                                             is_any_set(flags_, EndpointFlags::GRACEFUL_DISCONNECT));
  co_return Glib::wrap(wrapped);
}

// SSL wins when both flags are set: flags 3 give NO whatever the server offers. Flags 2 give YES
// or HALT, depending on the offer.
EndpointAttemptStarttls Endpoint::attempt_starttls(bool server_supports_starttls) const {
  if (!get_is_ssl() && get_use_starttls())
    return server_supports_starttls ? EndpointAttemptStarttls::YES : EndpointAttemptStarttls::HALT;
  return EndpointAttemptStarttls::NO;
}

Halcyra::Task<Glib::RefPtr<Gio::TlsClientConnection>> Endpoint::starttls_handshake_async(
    Glib::RefPtr<Gio::IOStream> base_stream, Glib::RefPtr<Gio::Cancellable> cancellable) {
  // Also lets the certificate handler find the endpoint: it holds only a weak pointer and rejects
  // once the endpoint is gone.
  auto self = shared_from_this();
  GError* error = nullptr;
  GIOStream* tls = G_IO_STREAM(new_tls_connection(base_stream->gobj(), EndpointSecurityType::STARTTLS));
  std::unique_ptr<GIOStream, decltype(&g_object_unref)> hold(tls, &g_object_unref);
  auto result = co_await Halcyra::gio_c([&](GAsyncReadyCallback callback, gpointer data) {
    g_tls_connection_handshake_async(G_TLS_CONNECTION(tls), G_PRIORITY_DEFAULT,
                                     cancellable ? cancellable->gobj() : nullptr, callback, data);
  });
  if (!g_tls_connection_handshake_finish(G_TLS_CONNECTION(tls), result->gobj(), &error)) throw_gerror(error);
  co_return Glib::wrap(G_TLS_CLIENT_CONNECTION(hold.release()));
}

std::string Endpoint::to_string() const {
  return Halcyra::format("%s/default:%u", remote_address_->get_hostname().c_str(),
                         unsigned(remote_address_->get_port()));
}

std::string Endpoint::tls_flag_to_string(unsigned flag) {
  // Matches the whole value, so a combination is not split here: 3 gives "(unknown=3h)".
  switch (flag) {
    case G_TLS_CERTIFICATE_UNKNOWN_CA:
      return "UNKNOWN_CA";
    case G_TLS_CERTIFICATE_BAD_IDENTITY:
      return "BAD_IDENTITY";
    case G_TLS_CERTIFICATE_NOT_ACTIVATED:
      return "NOT_ACTIVATED";
    case G_TLS_CERTIFICATE_EXPIRED:
      return "EXPIRED";
    case G_TLS_CERTIFICATE_REVOKED:
      return "REVOKED";
    case G_TLS_CERTIFICATE_INSECURE:
      return "INSECURE";
    case G_TLS_CERTIFICATE_GENERIC_ERROR:
      return "GENERIC_ERROR";
    default:
      return Halcyra::format("(unknown=%Xh)", flag);
  }
}

std::string Endpoint::tls_flags_to_string(GTlsCertificateFlags flags) {
  std::string out;
  // Goes from the lowest bit up, which fixes the order of the names: 9 (1 + 8) gives "UNKNOWN_CA |
  // EXPIRED".
  for (unsigned bit = 0; bit < 32; ++bit) {
    unsigned flag = 1u << bit;
    if (!(unsigned(flags) & flag)) continue;
    if (!out.empty()) out += " | ";
    out += tls_flag_to_string(flag);
  }
  return out.empty() ? "(none)" : out;
}

}  // namespace Mirel
