#include "mail/engine/smtp/tests/loopback-endpoint.h"

#include <gio/gio.h>
#include <giomm/init.h>
#include <giomm/networkaddress.h>
#include <giomm/socketclient.h>

#include "common/awaiters.h"
#include "common/printf.h"

namespace Mirel::Smtp::Test {

void init_gio() {
  static const bool done = (Gio::init(), true);
  (void)done;
}

namespace {
const bool initialised = (init_gio(), true);
}

LoopbackEndpoint::LoopbackEndpoint(std::string host, uint16_t port, Tls tls,
                                   Glib::RefPtr<Gio::TlsDatabase> database, unsigned timeout_sec)
    : host_(std::move(host)),
      port_(port),
      tls_(tls),
      database_(std::move(database)),
      timeout_sec_(timeout_sec) {
  (void)initialised;
}

Halcyra::Task<Glib::RefPtr<Gio::SocketConnection>> LoopbackEndpoint::connect_async(
    Glib::RefPtr<Gio::Cancellable> cancellable) {
  ++connects_;
  auto client = Gio::SocketClient::create();
  client->set_timeout(timeout_sec_);
  if (tls_ == Tls::IMPLICIT) {
    client->set_tls(true);
    // The database goes on the TLS connection the client makes, before its handshake starts.
    g_signal_connect(client->gobj(), "event",
                     G_CALLBACK(+[](GSocketClient*, GSocketClientEvent event, GSocketConnectable*,
                                    GIOStream* stream, gpointer db) {
                       if (event == G_SOCKET_CLIENT_TLS_HANDSHAKING && db)
                         g_tls_connection_set_database(G_TLS_CONNECTION(stream), G_TLS_DATABASE(db));
                     }),
                     database_ ? database_->gobj() : nullptr);
  }
  auto address = Gio::NetworkAddress::create(host_, port_);
  auto result = co_await Halcyra::gio(
      [&](const Gio::SlotAsyncReady& slot) { client->connect_async(address, cancellable, slot); });
  co_return client->connect_finish(result);
}

AttemptStarttls LoopbackEndpoint::attempt_starttls(bool supported) const {
  if (tls_ != Tls::STARTTLS) return AttemptStarttls::NO;
  return supported ? AttemptStarttls::YES : AttemptStarttls::HALT;
}

Halcyra::Task<Glib::RefPtr<Gio::TlsClientConnection>> LoopbackEndpoint::starttls_handshake_async(
    Glib::RefPtr<Gio::IOStream> base, Glib::RefPtr<Gio::Cancellable> cancellable) {
  // The database goes in at construction: a connection made without one loads the system's trusted
  // certificates for its default database first, only to drop them.
  GTlsBackend* backend = g_tls_backend_get_default();
  auto identity = Gio::NetworkAddress::create(host_, port_);
  GError* error = nullptr;
  GObject* made =
      database_
          ? static_cast<GObject*>(g_initable_new(g_tls_backend_get_client_connection_type(backend), nullptr,
                                                 &error, "base-io-stream", base->gobj(), "server-identity",
                                                 identity->gobj(), "database", database_->gobj(), nullptr))
          : G_OBJECT(
                g_tls_client_connection_new(base->gobj(), G_SOCKET_CONNECTABLE(identity->gobj()), &error));
  if (!made) Glib::Error::throw_exception(error);
  auto tls = Glib::wrap(G_TLS_CLIENT_CONNECTION(made));
  auto result = co_await Halcyra::gio([&](const Gio::SlotAsyncReady& slot) {
    tls->handshake_async(slot, cancellable, Glib::PRIORITY_DEFAULT);
  });
  tls->handshake_finish(result);
  co_return tls;
}

std::string LoopbackEndpoint::to_string() const {
  return Halcyra::format("%s/default:%u", host_.c_str(), port_);
}

}  // namespace Mirel::Smtp::Test
