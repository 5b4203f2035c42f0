#include "session/skyrail/src/services/interface-bus.h"

#include <giomm/dbusintrospection.h>

#include "platform/velter-bus/skyrail-interface.h"

namespace Skyrail::Services {

InterfaceBus::InterfaceBus() {
  auto node = Gio::DBus::NodeInfo::create_for_xml(Velter::SKYRAIL_INTERFACE_XML);
  proxy_ = Gio::DBus::Proxy::create_for_bus_sync(
      Gio::DBus::BUS_TYPE_SESSION, Velter::SKYRAIL_INTERFACE_NAME, Velter::SKYRAIL_INTERFACE_PATH,
      Velter::SKYRAIL_INTERFACE_NAME, {}, node->lookup_interface());
  proxy_->signal_signal().connect(sigc::mem_fun(*this, &InterfaceBus::on_signal));
}

void InterfaceBus::call(const char* method, const Glib::VariantContainerBase& args) {
  proxy_->call_sync(method, args);
}

void InterfaceBus::initialize(int monitor, int panel_height) {
  call("Initialize", Glib::VariantContainerBase::create_tuple({Glib::Variant<gint32>::create(monitor),
                                                               Glib::Variant<gint32>::create(panel_height)}));
}

void InterfaceBus::remember_focused_window() { call("RememberFocusedWindow", {}); }

void InterfaceBus::restore_focused_window() { call("RestoreFocusedWindow", {}); }

void InterfaceBus::on_signal(const Glib::ustring&, const Glib::ustring& name,
                             const Glib::VariantContainerBase& args) {
  if (name != "StateChanged") return;
  // The proxy knows the interface: a StateChanged of other argument types never gets here.
  Glib::Variant<gint32> state;
  Glib::Variant<guint32> duration;
  args.get_child(state, 0);
  args.get_child(duration, 1);
  state_changed_.emit(state.get(), duration.get());
}

}  // namespace Skyrail::Services
