/*
 * Runs a mock of the time service on the test's bus and talks to it over D-Bus. The constructor
 * starts it from a template, and the other methods use its control interface to list recorded
 * calls and replace a method, or the standard properties interface to change its state. All
 * requests are synchronous, so the mock has answered by the time they return.
 */
#include "timedated-mock.h"

namespace DateTimeTest {

Timedated::Timedated(const std::string& parameters) {
  mock_ = PlugTest::start_mock({"--system", "--template", "timedated", "-p", parameters}, "timedated.log");
  // The mock is a separate process that takes a while to claim its name; a client made earlier
  // would find no service.
  PlugTest::wait_for_name(bus.connection, "org.freedesktop.timedate1");
}

// The reply is a tuple around a list of calls, and child 1 of each call holds its arguments, each
// boxed in a variant. Unboxing them and building a new tuple restores the call's own signature:
// the boxed false and true of a SetNTP call become "(false, true)" of type (bb).
std::vector<Glib::VariantContainerBase> Timedated::calls(const std::string& method) {
  auto reply = bus.connection->call_sync(
      "/org/freedesktop/timedate1", "org.freedesktop.DBus.Mock", "GetMethodCalls",
      Glib::VariantContainerBase::create_tuple(Glib::Variant<Glib::ustring>::create(method)),
      "org.freedesktop.timedate1");
  std::vector<Glib::VariantContainerBase> out;
  auto list = Glib::VariantBase::cast_dynamic<Glib::VariantContainerBase>(reply.get_child(0));
  for (gsize i = 0; i < list.get_n_children(); ++i) {
    auto call = Glib::VariantBase::cast_dynamic<Glib::VariantContainerBase>(list.get_child(i));
    auto args = Glib::VariantBase::cast_dynamic<Glib::VariantContainerBase>(call.get_child(1));
    std::vector<Glib::VariantBase> unboxed;
    for (gsize k = 0; k < args.get_n_children(); ++k)
      unboxed.push_back(
          Glib::VariantBase::cast_dynamic<Glib::Variant<Glib::VariantBase>>(args.get_child(k)).get());
    out.push_back(Glib::VariantContainerBase::create_tuple(unboxed));
  }
  return out;
}

// The property value is wrapped in a variant because Set takes two strings and a variant, whatever
// the property's own type.
void Timedated::set_property(const std::string& name, const Glib::VariantBase& value) {
  bus.connection->call_sync(
      "/org/freedesktop/timedate1", "org.freedesktop.DBus.Properties", "Set",
      Glib::VariantContainerBase::create_tuple(
          {Glib::Variant<Glib::ustring>::create("org.freedesktop.timedate1"),
           Glib::Variant<Glib::ustring>::create(name), Glib::Variant<Glib::VariantBase>::create(value)}),
      "org.freedesktop.timedate1");
}

// Installs a method whose body is a line of Python that raises a D-Bus error. The signature has to
// match the real call's arguments, such as "sb" for SetTimezone.
void Timedated::refuse(const std::string& method, const std::string& signature) {
  auto s = [](const std::string& text) { return Glib::Variant<Glib::ustring>::create(text); };
  bus.connection->call_sync("/org/freedesktop/timedate1", "org.freedesktop.DBus.Mock", "AddMethod",
                            Glib::VariantContainerBase::create_tuple(
                                {s("org.freedesktop.timedate1"), s(method), s(signature), s(""),
                                 s("raise dbus.exceptions.DBusException('not authorized', "
                                   "name='org.freedesktop.DBus.Error.AccessDenied')")}),
                            "org.freedesktop.timedate1");
}

}  // namespace DateTimeTest
