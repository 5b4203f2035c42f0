#pragma once
// The panel's client of the window manager's panel interface. The three methods are sent without
// waiting (a window manager that hangs must not freeze the panel) and answer `done` from the main loop
// with the reply's error, or null, within a short time-out; every StateChanged the window manager
// sends is raised as signal_state_changed().
#include <giomm/dbusproxy.h>
#include <sigc++/signal.h>

#include <functional>

namespace Skyrail::Services {

class InterfaceBus {
 public:
  // How long a call waits for the window manager's reply; tests shorten it.
  static constexpr unsigned default_call_timeout_ms = 2000;
  static unsigned call_timeout_ms;
  using Reply = std::function<void(const Glib::Error* error)>;

  // Connects synchronously, without asking the window manager anything; throws Glib::Error when the
  // session bus cannot be reached.
  InterfaceBus();
  InterfaceBus(const InterfaceBus&) = delete;
  InterfaceBus& operator=(const InterfaceBus&) = delete;

  void initialize(int monitor, int panel_height, Reply done);
  void remember_focused_window(Reply done);
  void restore_focused_window(Reply done);

  sigc::signal<void(int, unsigned)>& signal_state_changed() { return state_changed_; }

 private:
  void call(const char* method, const Glib::VariantContainerBase& args, Reply done);
  void on_signal(const Glib::ustring& sender, const Glib::ustring& name,
                 const Glib::VariantContainerBase& args);

  Glib::RefPtr<Gio::DBus::Proxy> proxy_;
  sigc::signal<void(int, unsigned)> state_changed_;
};

}  // namespace Skyrail::Services
