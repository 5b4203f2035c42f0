/*
 * Wraps a session bus proxy for the window manager's interface. The three public methods build
 * their arguments and share call, which sends them asynchronously and passes the outcome to the
 * caller's callback. In the other direction, on_signal unpacks StateChanged and emits it as plain
 * numbers.
 */
#include "session/skyrail/src/services/interface-bus.h"

#include <giomm/dbusintrospection.h>

#include "common/log.h"
#include "platform/velter-bus/skyrail-interface.h"

namespace Skyrail::Services {

// Read at each call, so a new value affects later calls only.
unsigned InterfaceBus::call_timeout_ms = InterfaceBus::default_call_timeout_ms;

InterfaceBus::InterfaceBus() {
  auto node = Gio::DBus::NodeInfo::create_for_xml(Velter::SKYRAIL_INTERFACE_XML);
  proxy_ = Gio::DBus::Proxy::create_for_bus_sync(
      Gio::DBus::BUS_TYPE_SESSION, Velter::SKYRAIL_INTERFACE_NAME, Velter::SKYRAIL_INTERFACE_PATH,
      Velter::SKYRAIL_INTERFACE_NAME, {}, node->lookup_interface(),
      // The interface has no properties; loading them would wait on the window manager.
      Gio::DBus::PROXY_FLAGS_DO_NOT_LOAD_PROPERTIES);
  proxy_->signal_signal().connect(sigc::mem_fun(*this, &InterfaceBus::on_signal));
}

void InterfaceBus::call(const char* method, const Glib::VariantContainerBase& args, Reply done) {
  // The callback holds its own reference, so the proxy is still there to finish the call even if
  // this object has gone by then.
  auto proxy = proxy_;
  proxy_->call(
      method,
      [proxy, done = std::move(done)](Glib::RefPtr<Gio::AsyncResult>& result) {
        try {
          proxy->call_finish(result);
        } catch (const Glib::Error& e) {
          // The error lives only until the callback returns; a callback that needs it later must
          // copy it.
          done(&e);
          return;
        } catch (const std::exception& e) {
          HLOG_CRITICAL("unexpected error: %s", e.what());
          return;
        }
        // Stands outside the try block, so an exception thrown by the callback here is not taken
        // for a failed call.
        done(nullptr);
      },
      args, int(call_timeout_ms));
}

void InterfaceBus::initialize(int monitor, int panel_height, Reply done) {
  call("Initialize",
       Glib::VariantContainerBase::create_tuple(
           {Glib::Variant<gint32>::create(monitor), Glib::Variant<gint32>::create(panel_height)}),
       std::move(done));
}

void InterfaceBus::remember_focused_window(Reply done) {
  call("RememberFocusedWindow", {}, std::move(done));
}

void InterfaceBus::restore_focused_window(Reply done) { call("RestoreFocusedWindow", {}, std::move(done)); }

void InterfaceBus::on_signal(const Glib::ustring&, const Glib::ustring& name,
                             const Glib::VariantContainerBase& args) {
  if (name != "StateChanged") return;
  // The proxy knows the interface: a StateChanged of other argument types never gets here.
  Glib::Variant<gint32> state;
  Glib::Variant<guint32> duration;
  // Child 0 is the state and child 1 the duration: (1, 250) is emitted as state 1 over 250 ms.
  args.get_child(state, 0);
  args.get_child(duration, 1);
  state_changed_.emit(state.get(), duration.get());
}

}  // namespace Skyrail::Services
