/*
 * Registers the agent with the GNOME session manager over D-Bus and relays the signals of the
 * client object it is given. The registration coroutine makes a proxy for the manager, calls
 * RegisterClient, and makes a second proxy for the returned object path, which SessionClient then
 * owns. A failure at any of these three steps is logged and gives a null client. Afterwards the
 * object turns the proxy's g-signal into typed signals, and sends replies back with a blocking
 * call.
 */
#include "session-client.h"

#include <glibmm/error.h>

#include <cstring>

#include "common/awaiters.h"
#include "common/log.h"

namespace Ag {

namespace {
constexpr const char* manager_name = "org.gnome.SessionManager";

// Frees the error on each way out, including the coroutine's early returns.
struct ErrorHolder {
  GError* error = nullptr;
  ~ErrorHolder() {
    if (error) g_error_free(error);
  }
};
}  // namespace

SessionClient::SessionClient(GDBusProxy* proxy) : proxy_(proxy) {
  // The handler gets a bare pointer to this object, so the destructor disconnects it before
  // dropping the proxy, which others may still hold.
  g_signal_connect(proxy_, "g-signal", G_CALLBACK(&SessionClient::on_signal), this);
}

SessionClient::~SessionClient() {
  g_signal_handlers_disconnect_by_data(proxy_, this);
  g_object_unref(proxy_);
}

void SessionClient::on_signal(GDBusProxy*, gchar*, gchar* signal, GVariant* parameters, gpointer data) {
  auto* self = static_cast<SessionClient*>(data);
  const auto flags = [&]() -> guint {
    // An unexpected parameter type gives flags 0 and the signal is still emitted, so the handlers
    // still get to answer.
    if (!g_variant_is_of_type(parameters, G_VARIANT_TYPE("(u)"))) return 0;
    guint value = 0;
    g_variant_get(parameters, "(u)", &value);
    return value;
  };
  if (std::strcmp(signal, "Stop") == 0)
    self->stop_.emit();
  else if (std::strcmp(signal, "QueryEndSession") == 0)
    self->query_end_session_.emit(flags());
  else if (std::strcmp(signal, "EndSession") == 0)
    self->end_session_.emit(flags());
  else if (std::strcmp(signal, "CancelEndSession") == 0)
    self->cancel_end_session_.emit();
}

void SessionClient::end_session_response(bool is_ok, const std::string& reason) {
  ErrorHolder e;
  GVariant* reply =
      g_dbus_proxy_call_sync(proxy_, "EndSessionResponse", g_variant_new("(bs)", is_ok, reason.c_str()),
                             G_DBUS_CALL_FLAGS_NONE, -1, nullptr, &e.error);
  if (!reply) {
    GError* error = e.error;
    // Glib::Error takes ownership of the GError; left in the holder it would be freed twice.
    e.error = nullptr;
    throw Glib::Error(error);
  }
  g_variant_unref(reply);
}

namespace Utils {

// app_id is taken by value because the coroutine's frame must own it across the suspensions.
Halcyra::Task<std::shared_ptr<SessionClient>> register_with_session(std::string app_id) {
  std::string start_id;
  if (const char* id = g_getenv("DESKTOP_AUTOSTART_ID")) {
    start_id = id;
    // Programs started later must not inherit it.
    g_unsetenv("DESKTOP_AUTOSTART_ID");
  }
  auto proxy_result = co_await Halcyra::gio_c([&](GAsyncReadyCallback callback, gpointer data) {
    g_dbus_proxy_new_for_bus(G_BUS_TYPE_SESSION, G_DBUS_PROXY_FLAGS_NONE, nullptr, manager_name,
                             "/org/gnome/SessionManager", "org.gnome.SessionManager", nullptr, callback,
                             data);
  });
  ErrorHolder e;
  GDBusProxy* manager = g_dbus_proxy_new_for_bus_finish(proxy_result->gobj(), &e.error);
  if (!manager) {
    HLOG_WARNING("Error registering client: %s", e.error->message);
    co_return nullptr;
  }
  auto call_result = co_await Halcyra::gio_c([&](GAsyncReadyCallback callback, gpointer data) {
    g_dbus_proxy_call(manager, "RegisterClient", g_variant_new("(ss)", app_id.c_str(), start_id.c_str()),
                      G_DBUS_CALL_FLAGS_NONE, -1, nullptr, callback, data);
  });
  GVariant* reply = g_dbus_proxy_call_finish(manager, call_result->gobj(), &e.error);
  g_object_unref(manager);
  // A reply of the wrong type comes without a GError, hence the fallback text and the separate
  // release of the reply.
  if (!reply || !g_variant_is_of_type(reply, G_VARIANT_TYPE("(o)"))) {
    HLOG_WARNING("Error registering client: %s", e.error ? e.error->message : "unexpected reply");
    if (reply) g_variant_unref(reply);
    co_return nullptr;
  }
  const gchar* path = nullptr;
  g_variant_get(reply, "(&o)", &path);
  // The "&o" format borrows the string from the reply, so it is copied before the reply is
  // released.
  const std::string client_path = path;
  g_variant_unref(reply);
  auto client_result = co_await Halcyra::gio_c([&](GAsyncReadyCallback callback, gpointer data) {
    g_dbus_proxy_new_for_bus(G_BUS_TYPE_SESSION, G_DBUS_PROXY_FLAGS_NONE, nullptr, manager_name,
                             client_path.c_str(), "org.gnome.SessionManager.ClientPrivate", nullptr, callback,
                             data);
  });
  GDBusProxy* client = g_dbus_proxy_new_for_bus_finish(client_result->gobj(), &e.error);
  if (!client) {
    HLOG_WARNING("Unable to get Private Client proxy: %s", e.error->message);
    co_return nullptr;
  }
  co_return std::make_shared<SessionClient>(client);
}

}  // namespace Utils

}  // namespace Ag
