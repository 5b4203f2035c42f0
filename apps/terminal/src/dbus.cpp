/*
 * Answers ProcessFinished calls that arrive over D-Bus by emitting a C++ signal. register_object
 * hands GIO a heap-made Registration as user data; method_call gets it back with a call, takes the
 * two strings out and passes them to process_finished, which emits finished_process_. The free
 * callback given at registration releases the connection and deletes the Registration, and with it
 * that share of the object.
 */
#include "apps/terminal/src/dbus.h"

#include <glibmm/exception.h>

#include <exception>

#include "common/log.h"

namespace Halcyra::Terminal {

namespace {

const char* const INTROSPECTION =
    "<node>"
    "  <interface name='org.halcyra.terminal'>"
    "    <method name='ProcessFinished'>"
    "      <arg type='s' name='terminal_id' direction='in'/>"
    "      <arg type='s' name='process' direction='in'/>"
    "    </method>"
    "  </interface>"
    "</node>";

// Parsed once, on the first call, and never freed, so the interface description stays valid for
// later registrations.
GDBusNodeInfo* node_info() {
  static GDBusNodeInfo* info = g_dbus_node_info_new_for_xml(INTROSPECTION, nullptr);
  return info;
}

// The registration's share: the object and the connection stay alive until it ends.
struct Registration {
  std::shared_ptr<DBus> object;
  GDBusConnection* connection;
  std::string path;
};

void method_call(GDBusConnection*, const char*, const char*, const char*, const char* method,
                 GVariant* parameters, GDBusMethodInvocation* invocation, gpointer data) {
  auto* reg = static_cast<Registration*>(data);
  if (g_strcmp0(method, "ProcessFinished") != 0) {
    g_dbus_method_invocation_return_error(invocation, G_DBUS_ERROR, G_DBUS_ERROR_UNKNOWN_METHOD,
                                          "No such method");
    return;
  }
  const char* id = nullptr;
  const char* process = nullptr;
  // The & form borrows the strings from `parameters`, so nothing is freed here and neither pointer
  // may be kept past this call.
  g_variant_get(parameters, "(&s&s)", &id, &process);
  try {
    reg->object->process_finished(id, process);
  } catch (const std::exception& e) {
    // Nothing escapes into the bus layer's C code.
    HLOG_CRITICAL("uncaught error: %s", e.what());
  } catch (const Glib::Exception& e) {
    HLOG_CRITICAL("uncaught error: %s", e.what().c_str());
  }
  // Reached after a caught exception too, since the caller waits for a reply; the method has no
  // out arguments, hence the null value.
  g_dbus_method_invocation_return_value(invocation, nullptr);
}

const GDBusInterfaceVTable vtable = {method_call, nullptr, nullptr, {}};

}  // namespace

void DBus::process_finished(const char* terminal_id, const char* process) {
  if (!terminal_id || !process) {
    HLOG_WARNING("a finished-process report needs a terminal id and a process");
    return;
  }
  finished_process_.emit(terminal_id, process);
}

guint DBus::register_object(GDBusConnection* connection, const char* object_path, GError** error) {
  auto* reg = new Registration{shared_from_this(), G_DBUS_CONNECTION(g_object_ref(connection)), object_path};
  guint id = g_dbus_connection_register_object(
      connection, object_path, node_info()->interfaces[0], &vtable, reg,
      [](gpointer data) {
        auto* r = static_cast<Registration*>(data);
        g_object_unref(r->connection);
        delete r;
      },
      error);
  return id;
}

}  // namespace Halcyra::Terminal
