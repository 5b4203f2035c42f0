// A stand-in for the window manager's side of the panel interface, for tests. It owns the interface's
// name, prints "ready" once it does and then one line per call ("Initialize 0 24"), answers
// `--fail METHOD` calls with an error, and emits StateChanged when its control interface
// (org.halcyra.velter.TestControl, EmitStateChanged(i state, u duration)) is called, or a StateChanged
// with arguments of the wrong types when EmitMalformedStateChanged is.
#include <giomm/dbusconnection.h>
#include <giomm/dbusintrospection.h>
#include <giomm/dbusownname.h>
#include <giomm/init.h>
#include <glibmm/main.h>
#include <glibmm/optioncontext.h>
#include <glibmm/optionentry.h>
#include <glibmm/optiongroup.h>

#include <cstdio>
#include <set>

#include "platform/velter-bus/skyrail-interface.h"

namespace {

constexpr const char* CONTROL_XML = R"(<node>
  <interface name="org.halcyra.velter.TestControl">
    <method name="EmitStateChanged">
      <arg type="i" name="state" direction="in"/>
      <arg type="u" name="animation_duration" direction="in"/>
    </method>
    <method name="EmitMalformedStateChanged"/>
  </interface>
</node>)";

std::set<Glib::ustring> failing;
Glib::RefPtr<Gio::DBus::Connection> bus;

void say(const std::string& line) {
  std::printf("%s\n", line.c_str());
  std::fflush(stdout);
}

void on_call(const Glib::RefPtr<Gio::DBus::Connection>&, const Glib::ustring&, const Glib::ustring&,
             const Glib::ustring&, const Glib::ustring& method, const Glib::VariantContainerBase& params,
             const Glib::RefPtr<Gio::DBus::MethodInvocation>& invocation) {
  std::string line = method;
  if (method == "Initialize" || method == "EmitStateChanged") {
    auto args = params;
    for (gsize i = 0; i < args.get_n_children(); ++i) line += " " + args.get_child(i).print();
  }
  say(line);
  if (failing.count(method)) {
    invocation->return_dbus_error("org.freedesktop.DBus.Error.Failed", "refused by the test service");
    return;
  }
  if (method == "EmitMalformedStateChanged") {
    // What a broken window manager might send: the signal's name with arguments of other types.
    bus->emit_signal(Velter::SKYRAIL_INTERFACE_PATH, Velter::SKYRAIL_INTERFACE_NAME, "StateChanged", {},
                     Glib::VariantContainerBase::create_tuple(Glib::Variant<Glib::ustring>::create("dark")));
  }
  if (method == "EmitStateChanged") {
    bus->emit_signal(Velter::SKYRAIL_INTERFACE_PATH, Velter::SKYRAIL_INTERFACE_NAME, "StateChanged", {},
                     params);
  }
  invocation->return_value(Glib::VariantContainerBase());
}

}  // namespace

int main(int argc, char** argv) {
  Gio::init();
  std::vector<Glib::ustring> fail;
  Glib::OptionContext context;
  Glib::OptionGroup group("test", "");
  Glib::OptionEntry entry;
  entry.set_long_name("fail");
  entry.set_description("Answer METHOD with an error");
  group.add_entry(entry, fail);
  context.set_main_group(group);
  try {
    context.parse(argc, argv);
  } catch (const Glib::Error& e) {
    std::fprintf(stderr, "%s\n", e.what().c_str());
    return 2;
  }
  failing.insert(fail.begin(), fail.end());

  auto loop = Glib::MainLoop::create();
  Gio::DBus::InterfaceVTable vtable(sigc::ptr_fun(&on_call));
  auto panel_info = Gio::DBus::NodeInfo::create_for_xml(Velter::SKYRAIL_INTERFACE_XML);
  auto control_info = Gio::DBus::NodeInfo::create_for_xml(CONTROL_XML);
  Gio::DBus::own_name(
      Gio::DBus::BUS_TYPE_SESSION, Velter::SKYRAIL_INTERFACE_NAME,
      [&](const Glib::RefPtr<Gio::DBus::Connection>& connection, const Glib::ustring&) {
        bus = connection;
        connection->register_object(Velter::SKYRAIL_INTERFACE_PATH, panel_info->lookup_interface(), vtable);
        connection->register_object(Velter::SKYRAIL_INTERFACE_PATH, control_info->lookup_interface(), vtable);
      },
      [&](const Glib::RefPtr<Gio::DBus::Connection>&, const Glib::ustring&) { say("ready"); },
      [&](const Glib::RefPtr<Gio::DBus::Connection>&, const Glib::ustring&) {
        std::fprintf(stderr, "lost the name %s\n", Velter::SKYRAIL_INTERFACE_NAME);
        loop->quit();
      });
  loop->run();
  return 1;
}
