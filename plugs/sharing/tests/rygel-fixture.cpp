#include "rygel-fixture.h"

#include <giomm/dbusconnection.h>
#include <giomm/dbuswatchname.h>

#include <functional>
#include <memory>
#include <optional>

#include "rygel-dbus-interface.h"
#include "tests/support/main-loop.h"

namespace SharingTest {

using Sharing::Backend::RygelDBusInterface;

namespace {
Glib::RefPtr<Gio::DBus::Connection> session() {
  return Gio::DBus::Connection::get_sync(Gio::DBus::BUS_TYPE_SESSION);
}
}  // namespace

bool server_running() {
  auto reply = session()->call_sync("/org/freedesktop/DBus", "org.freedesktop.DBus", "NameHasOwner",
                                    Glib::VariantContainerBase::create_tuple(
                                        Glib::Variant<Glib::ustring>::create(RygelDBusInterface::bus_name)),
                                    "org.freedesktop.DBus");
  return Glib::VariantBase::cast_dynamic<Glib::Variant<bool>>(reply.get_child(0)).get();
}

bool wait_for_owner(bool owned) {
  std::optional<bool> now;
  guint watch = Gio::DBus::watch_name(
      session(), RygelDBusInterface::bus_name,
      [&](const Glib::RefPtr<Gio::DBus::Connection>&, Glib::ustring, const Glib::ustring&) { now = true; },
      [&](const Glib::RefPtr<Gio::DBus::Connection>&, Glib::ustring) { now = false; });
  bool ok = Halcyra::Test::run_until([&] { return now == owned; }, 30000);
  Gio::DBus::unwatch_name(watch);
  return ok;
}

bool wait_for_server_object() {
  auto bus = session();
  bool ready = false;
  auto pending = std::make_shared<bool>(false);
  // Each reply wakes the loop and, until the object is there, asks again.
  auto ask = [&, pending] {
    *pending = true;
    bus->call(
        RygelDBusInterface::object_path, "org.freedesktop.DBus.Introspectable", "Introspect", {},
        [&, pending](const Glib::RefPtr<Gio::AsyncResult>& result) {
          *pending = false;
          try {
            auto reply = bus->call_finish(result);
            auto xml =
                Glib::VariantBase::cast_dynamic<Glib::Variant<Glib::ustring>>(reply.get_child(0)).get();
            ready = xml.find("interface name=\"org.gnome.Rygel1\"") != Glib::ustring::npos;
          } catch (const Glib::Error&) {
          }
        },
        RygelDBusInterface::bus_name, -1, Gio::DBus::CALL_FLAGS_NO_AUTO_START);
  };
  bool ok = Halcyra::Test::run_until(
      [&] {
        if (!ready && !*pending) ask();
        return ready;
      },
      30000);
  // The last reply must not find this frame gone.
  Halcyra::Test::run_until([&] { return !*pending; });
  return ok;
}

ServerGuard::~ServerGuard() {
  try {
    if (server_running()) RygelDBusInterface::create_sync().shutdown();
  } catch (const Glib::Error&) {
  }
}

}  // namespace SharingTest
