#pragma once
// What the bus daemon says of a well-known name: its owner's unique name, whether it has one, and the
// process holding it. Each answers "none" (empty, false, 0) when the bus cannot tell.
#include <gio/gio.h>
#include <sys/types.h>

#include <string>

namespace Halcyra::Test {

inline GVariant* ask_bus_about(GDBusConnection* bus, const char* method, const std::string& name, const char* type) {
  return g_dbus_connection_call_sync(bus, "org.freedesktop.DBus", "/org/freedesktop/DBus", "org.freedesktop.DBus",
                                     method, g_variant_new("(s)", name.c_str()), G_VARIANT_TYPE(type),
                                     G_DBUS_CALL_FLAGS_NONE, 5000, nullptr, nullptr);
}

inline std::string bus_name_owner(GDBusConnection* bus, const std::string& name) {
  GVariant* reply = ask_bus_about(bus, "GetNameOwner", name, "(s)");
  if (!reply) return {};
  const gchar* owner = nullptr;
  g_variant_get(reply, "(&s)", &owner);
  std::string result = owner;
  g_variant_unref(reply);
  return result;
}

inline bool bus_name_has_owner(GDBusConnection* bus, const std::string& name) {
  GVariant* reply = ask_bus_about(bus, "NameHasOwner", name, "(b)");
  if (!reply) return false;
  gboolean owned = FALSE;
  g_variant_get(reply, "(b)", &owned);
  g_variant_unref(reply);
  return owned;
}

inline pid_t bus_name_pid(GDBusConnection* bus, const std::string& name) {
  GVariant* reply = ask_bus_about(bus, "GetConnectionUnixProcessID", name, "(u)");
  if (!reply) return 0;
  guint32 pid = 0;
  g_variant_get(reply, "(u)", &pid);
  g_variant_unref(reply);
  return pid_t(pid);
}

}  // namespace Halcyra::Test
