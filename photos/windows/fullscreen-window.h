#pragma once
// Shows one page fullscreen on the monitor of the application window. The page's toolbar moves into
// a slightly transparent pop-up at the bottom centre of the monitor, shown when the pointer reaches
// the bottom of the screen and hidden again once the pointer has stayed away from it, unless the user
// pins it. F11 and Escape leave; other keys also reach the application window's accelerators.
#include <gtkmm/toggletoolbutton.h>
#include <gtkmm/toolbutton.h>
#include <sigc++/signal.h>

#include <memory>

#include "common/connections.h"
#include "photos/windows/page-window.h"

class Clock;
class Page;

// A page that hides the fullscreen toolbar itself (the slideshow) and wants no pin button.
class FullscreenToolbarHider {
 public:
  virtual ~FullscreenToolbarHider() = default;
  virtual sigc::signal<void()>& signal_hide_toolbar() = 0;
};

class FullscreenWindow : public PageWindow {
 public:
  static constexpr unsigned POINTER_CHECK_MSEC = 250;
  static constexpr unsigned DISMISSAL_CHECK_MSEC = 500;
  static constexpr int TOOLBAR_DISMISSAL_SEC = 1;
  static constexpr int CURSOR_HIDE_MSEC = 2000;
  static constexpr double TOOLBAR_OPACITY = 0.9;

  // The page is made for this window (it is in no other) and goes with it.
  explicit FullscreenWindow(std::unique_ptr<Page> page);
  ~FullscreenWindow() override;

  // Leaves fullscreen through the application window.
  void close();
  void disable_toolbar_dismissal() { toolbar_dismissal_enabled_ = false; }
  // Dismissal follows the pin button.
  void update_toolbar_dismissal() { toolbar_dismissal_enabled_ = !pin_button_.get_active(); }

  // Takes the current page out (it stops hiding the pointer and is told it is left); once, at the
  // latest when the window goes.
  void release_page();

  bool is_toolbar_shown() const { return toolbar_shown_; }
  Gtk::ToggleToolButton& get_pin_button() { return pin_button_; }
  Gtk::ToolButton& get_leave_button() { return close_button_; }
  Gtk::Window* get_toolbar_window() { return toolbar_window_.get(); }

  // The clock of the pointer and dismissal checks; tests give a manual one.
  static void set_clock(std::shared_ptr<Clock> clock);

 protected:
  bool on_motion_notify_event(GdkEventMotion* event) override;
  bool on_configure_event(GdkEventConfigure* event) override;
  bool on_key_press_event(GdkEventKey* event) override;
  bool on_delete_event(GdkEventAny* event) override;

 private:
  void invoke_toolbar();
  void hide_toolbar();
  bool is_pointer_near_toolbar();
  bool on_pointer_check();
  bool on_dismissal_check();
  void position_toolbar();

  std::unique_ptr<Page> page_;
  std::unique_ptr<Gtk::Window> toolbar_window_;
  Gtk::ToggleToolButton pin_button_;
  Gtk::ToolButton close_button_;
  Gdk::Rectangle monitor_;
  bool toolbar_shown_ = false;
  bool waiting_for_invoke_ = false;
  int64_t left_toolbar_time_ = 0;
  bool switched_to_ = false;
  bool toolbar_dismissal_enabled_ = true;
  bool closed_ = false;
  unsigned pointer_timer_ = 0;
  unsigned dismissal_timer_ = 0;
  std::shared_ptr<Clock> clock_;
  Halcyra::Connections connections_;
  bool released_ = false;
};
