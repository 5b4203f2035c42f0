#pragma once
// The media server's bus interface as the plug sees it: one method, to shut the server down.
#include <giomm/dbusproxy.h>

namespace Sharing::Backend {

class RygelDBusInterface {
 public:
  static constexpr const char* bus_name = "org.gnome.Rygel1";
  static constexpr const char* object_path = "/org/gnome/Rygel1";
  static constexpr const char* interface_name = "org.gnome.Rygel1";

  // A proxy on the session bus that neither loads properties nor starts the server: shutting down a
  // server that is not running must not start it first.
  static RygelDBusInterface create_sync();

  // Calls "Shutdown" with the proxy's default time-out; a bus error is thrown as a Glib::Error.
  void shutdown();

 private:
  explicit RygelDBusInterface(Glib::RefPtr<Gio::DBus::Proxy> proxy) : proxy_(std::move(proxy)) {}
  Glib::RefPtr<Gio::DBus::Proxy> proxy_;
};

}  // namespace Sharing::Backend
