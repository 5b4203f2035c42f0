#pragma once
// The unique application that probes for a captive portal when activated and, when one is in the
// way (or the window is forced), shows the login window.
#include <gtkmm/application.h>

#include <memory>
#include <optional>
#include <string>

#include "portal-browser.h"

class CaptiveApplication : public Gtk::Application {
 public:
  static Glib::RefPtr<CaptiveApplication> create();
  ~CaptiveApplication() override;

  // The program entry: names the program, runs the application, returns its exit status.
  static int main(int argc, char** argv);

  PortalBrowser* get_browser() const { return browser_.get(); }

 protected:
  CaptiveApplication();
  int on_command_line(const Glib::RefPtr<Gio::ApplicationCommandLine>& command_line) override;
  void on_activate() override;

 private:
  static Halcyra::Task<void> decide(Glib::RefPtr<CaptiveApplication> self);

  bool force_window_ = false;
  std::optional<std::string> url_;
  std::unique_ptr<PortalBrowser> browser_;
};
