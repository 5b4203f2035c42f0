#pragma once
// The panel's client of the window manager's panel interface. The three methods block until the reply
// (the proxy's default time-out) and throw the reply's error; every StateChanged the window manager
// sends is raised as signal_state_changed().
#include <giomm/dbusproxy.h>
#include <sigc++/signal.h>

namespace Skyrail::Services {

class InterfaceBus {
 public:
  // Connects synchronously; throws Glib::Error when the session bus cannot be reached.
  InterfaceBus();
  InterfaceBus(const InterfaceBus&) = delete;
  InterfaceBus& operator=(const InterfaceBus&) = delete;

  void initialize(int monitor, int panel_height);
  void remember_focused_window();
  void restore_focused_window();

  sigc::signal<void(int, unsigned)>& signal_state_changed() { return state_changed_; }

 private:
  void call(const char* method, const Glib::VariantContainerBase& args);
  void on_signal(const Glib::ustring& sender, const Glib::ustring& name,
                 const Glib::VariantContainerBase& args);

  Glib::RefPtr<Gio::DBus::Proxy> proxy_;
  sigc::signal<void(int, unsigned)> state_changed_;
};

}  // namespace Skyrail::Services
