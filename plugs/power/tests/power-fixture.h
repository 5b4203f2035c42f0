#pragma once
// The plug's outside world for tests: a private system bus with UPower and the polkit authority
// mocked, the settings daemon's screen interface mocked on the session bus, and shims of the
// lid-close helper and pkexec on PATH. Widget helpers find what the user sees.
#include <giomm/dbusconnection.h>
#include <gtk/gtk.h>

#include <memory>
#include <string>
#include <vector>

#include "mock-bus.h"
#include "tests/support/process.h"

namespace PowerTest {

struct Options {
  bool upower = true;
  bool ac = true;
  std::string battery = "battery_BAT0";  // empty: no battery
  bool on_battery = false;
  bool polkit_allowed = true;
  std::string show_answer = "supported:dock:suspend:lid:lock";
  std::string store_answer = "success";
  bool hold_helper = false;  // the helper waits for release_helper()
  gint32 brightness = 50;
};

class Services {
 public:
  explicit Services(const Options& options = {});
  ~Services();

  const std::string& shim_dir() const { return shims_; }
  // What the pkexec shim was run with, one line per run.
  std::string pkexec_log() const;
  void release_helper();
  void set_store_answer(const std::string& answer);

  gint32 mock_brightness();
  // As another program would: the mock announces the change.
  void set_mock_brightness(gint32 value);
  // The environment a child host needs besides this process's.
  std::vector<std::string> env() const;

  Glib::RefPtr<Gio::DBus::Connection> system_bus, session_bus;

 private:
  void start(const Options& o);
  std::string shims_;
  std::unique_ptr<PlugTest::PrivateSystemBus> daemon_;
  std::unique_ptr<Halcyra::Test::ChildProcess> upower_, polkit_, screen_;
};

void init_gtk();

// The first drawn label with `text` below `root`, or null.
GtkLabel* find_label(GtkWidget* root, const std::string& text);
// The widget in the next column of the label's row.
GtkWidget* beside(GtkLabel* label, int columns = 1);
std::string active_text(GtkWidget* combo);
// Selects the entry with `text`.
void choose(GtkWidget* combo, const std::string& text);

// The test host run on the plug module: its output and exit status.
Halcyra::Test::CommandResult run_host(const std::vector<std::string>& args,
                                      const std::vector<std::string>& env);

}  // namespace PowerTest
