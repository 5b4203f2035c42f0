#pragma once
// The power page: display brightness and standby, the power button, and per power source the sleep
// time-out, dimming and the lid-close action. The settings daemon does the power management; the
// page edits its settings, follows its screen interface for the brightness, asks UPower and the
// laptop detector whether this is a laptop, and changes lid-close actions through the helper.
#include <giomm/dbusproxy.h>
#include <giomm/settings.h>
#include <gtkmm/widget.h>

#include <map>
#include <memory>
#include <string>

#include "cli-communicator.h"
#include "power-services.h"

namespace Power {

class Page;

// The settings of `schema_id`, or empty with a warning when the schema is not installed: the page
// then leaves out the controls that need it.
Glib::RefPtr<Gio::Settings> settings_if_installed(const char* schema_id);

// What one plug object holds, created with it.
class Plug : public std::enable_shared_from_this<Plug> {
 public:
  static std::shared_ptr<Plug> create();
  ~Plug();

  // The page's top widget, built on the first call for the whole module; not referenced.
  Gtk::Widget* get_widget();
  // Shows the battery page when on battery (or its battery is present), else the plugged-in one.
  void shown();

  // A laptop by the detector or by UPower's battery.
  bool is_laptop() const;
  sigc::signal<void()>& signal_laptop_changed() { return laptop_changed_; }

  Glib::RefPtr<Gio::Settings> power_settings;
  Glib::RefPtr<Gio::Settings> standby_settings;
  Glib::RefPtr<Gio::DBus::Proxy> screen;
  std::unique_ptr<Battery> battery;
  std::unique_ptr<PowerSupply> supply;
  std::shared_ptr<CliCommunicator> communicator;

 private:
  Plug() = default;
  Halcyra::Task<void> laptop_detect();

  bool detector_says_laptop_ = false;
  sigc::signal<void()> laptop_changed_;
};

// Runs the display standby helper after flushing settings writes; it is not waited for.
void run_dpms_helper();

// Tests reach the module's page through the plug; nothing else does.
Page* module_page();

}  // namespace Power
