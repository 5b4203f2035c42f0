#pragma once
// The photo program's one application object. It decides the program's identity on the session bus
// (library mode is a single instance whose second start hands its camera URIs to the first;
// direct-edit mode is never unique), runs the main loop, announces start-up and shutdown by its
// signals, builds the about dialog and ends the program on a fatal error.
#include <sigc++/signal.h>

#include <memory>
#include <string>
#include <vector>

#include "platform/obsidra/application.h"

namespace Gtk {
class AboutDialog;
}

class Application : public Obsidra::Application {
 public:
  static constexpr const char* LIBRARY_ID = "org.orvaneos.halcyra-photos";
  static constexpr const char* DIRECT_ID = "org.orvaneos.halcyra-photos-direct";

  // Creates and registers the instance once; a failed registration panics.
  static void init(bool direct);
  static void terminate();
  // The instance must exist: before init this is a programming error.
  static Glib::RefPtr<Application> get_instance();
  static bool exists();

  // Runs the main loop with the current application window until exit().
  void start();
  // Ends the main loop once: emits "exiting" (false). Does nothing outside start().
  void exit();
  // Emits "exiting" (true) unless it was emitted, then ends the process with status 1.
  [[noreturn]] void panic();

  // Another process holds the library id: this one is a second start.
  bool get_is_remote_instance() const;
  bool get_is_direct() const { return direct_; }
  void present_primary_instance();
  // On a second start, hands `args` to the first instance as its command line.
  void send_to_primary_instance(const std::vector<std::string>& args);

  // The session's inhibitions for the current window (GTK's flags); 0 when refused.
  unsigned app_inhibit(Gtk::ApplicationInhibitFlags flags, const std::string& reason);
  void app_uninhibit(unsigned cookie);

  int get_run_return_value() const { return run_return_value_; }
  bool get_raw_thumbs_fix_required() const { return raw_thumbs_fix_required_; }
  void set_raw_thumbs_fix_required(bool required) { raw_thumbs_fix_required_ = required; }

  // The about dialog of the mode, not yet shown.
  static std::unique_ptr<Gtk::AboutDialog> create_about_dialog(bool is_direct);

  sigc::signal<void()>& signal_starting() { return starting_; }
  sigc::signal<void(bool)>& signal_exiting() { return exiting_; }
  sigc::signal<void()>& signal_init_done() { return init_done_; }
  void emit_init_done() { init_done_.emit(); }

 protected:
  explicit Application(bool direct);

 private:
  void on_activated();
  int on_command_line(const Glib::RefPtr<Gio::ApplicationCommandLine>& command_line);

  int run_return_value_ = 0;
  bool direct_ = false;
  bool raw_thumbs_fix_required_ = false;
  bool running_ = false;
  bool exiting_fired_ = false;
  sigc::connection command_line_connection_, activate_connection_, startup_connection_;
  sigc::signal<void()> starting_;
  sigc::signal<void(bool)> exiting_;
  sigc::signal<void()> init_done_;
};
