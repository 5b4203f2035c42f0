/*
 * Builds the session-bus proxy for the media server and sends it the shutdown call; both steps are
 * synchronous and block the caller until they finish or fail.
 */
#include "rygel-dbus-interface.h"

namespace Sharing::Backend {

RygelDBusInterface RygelDBusInterface::create_sync() {
  auto flags = Gio::DBus::PROXY_FLAGS_DO_NOT_LOAD_PROPERTIES | Gio::DBus::PROXY_FLAGS_DO_NOT_CONNECT_SIGNALS |
               Gio::DBus::PROXY_FLAGS_DO_NOT_AUTO_START;
  return RygelDBusInterface(Gio::DBus::Proxy::create_for_bus_sync(
      Gio::DBus::BUS_TYPE_SESSION, bus_name, object_path, interface_name, {}, {}, flags));
}

void RygelDBusInterface::shutdown() { proxy_->call_sync("Shutdown"); }

}  // namespace Sharing::Backend
