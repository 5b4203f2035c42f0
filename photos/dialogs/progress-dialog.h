#pragma once
// The small modal window of a long operation that runs on the main loop. It stays hidden until the
// work has run for the minimum on-screen time and is not complete yet, so short operations never
// flash a window; while up it mirrors its progress on the launcher entry. Given a cancellable it
// offers Cancel, and closing the window cancels too; without one it cannot be closed.
#include <giomm/cancellable.h>
#include <gtkmm/box.h>
#include <gtkmm/button.h>
#include <gtkmm/label.h>
#include <gtkmm/progressbar.h>
#include <gtkmm/window.h>

#include <cstdint>
#include <memory>
#include <optional>
#include <string>

class Clock;
class UnityProgressBar;

class ProgressDialog : public Gtk::Window {
 public:
  ProgressDialog(Gtk::Window* owner, const std::string& text,
                 const Glib::RefPtr<Gio::Cancellable>& cancellable = {}, std::shared_ptr<Clock> clock = nullptr);
  ~ProgressDialog() override;

  // At least 1: the monitor shows only every this-many counts.
  void update_display_every(int update_every);
  void set_minimum_on_screen_time_msec(int minimum_msec) { minimum_on_screen_time_msec_ = minimum_msec; }
  void set_fraction(int current, int total);
  void set_percentage(double fraction);
  // Shows the text on the bar and the window at once.
  void set_status(const std::string& text);
  // The progress-monitor callback: false once the operation is cancelled.
  bool monitor(uint64_t count, uint64_t total, bool do_event_loop);
  // Clears the launcher progress and hides the window.
  void close();
  // Whether the dialog is inside its own event processing or Cancel: an owner that ends the
  // operation from there must let it go only after that has returned.
  bool is_dispatching() const { return dispatching_ > 0; }

  Gtk::ProgressBar& get_progress_bar() { return progress_bar_; }
  Gtk::Button* get_cancel_button() { return cancel_button_ ? &*cancel_button_ : nullptr; }

  // Runs pending main-loop events until none is left.
  static void spin_event_loop();

 protected:
  void on_realize() override;
  bool on_delete_event(GdkEventAny* event) override;

 private:
  void on_cancel();

  std::shared_ptr<Clock> clock_;
  Glib::RefPtr<Gio::Cancellable> cancellable_;
  Gtk::ProgressBar progress_bar_;
  Gtk::Label label_;
  Gtk::Box outer_{Gtk::ORIENTATION_VERTICAL, 12};
  Gtk::Box hbox_{Gtk::ORIENTATION_HORIZONTAL, 8};
  Gtk::Box vbox_bar_{Gtk::ORIENTATION_VERTICAL, 0};
  std::optional<Gtk::Button> cancel_button_;
  uint64_t last_count_ = UINT64_MAX;
  int update_every_ = 1;
  int minimum_on_screen_time_msec_ = 500;
  uint64_t time_started_ = 0;
  int dispatching_ = 0;
  std::shared_ptr<UnityProgressBar> launcher_;
};
