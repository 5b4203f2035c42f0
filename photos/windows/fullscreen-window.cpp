/*
 * Hosts a page in a monitor-sized window and moves the page's toolbar into a separate pop-up.
 * Motion near the bottom edge starts a one-shot check that may show the pop-up; showing it starts
 * a repeating check that hides it after the pointer has left. Both timers call back into the
 * window through a bare pointer, so the destructor removes them before taking anything apart. It
 * then separates the page, its toolbar and the window's own buttons, which have different owners.
 */
#include "photos/windows/fullscreen-window.h"

#include <gdkmm/monitor.h>
#include <gdkmm/seat.h>
#include <glibmm/i18n-lib.h>
#include <gtkmm/image.h>
#include <gtkmm/toolbar.h>

#include "common/log.h"
#include "photos/pages/page.h"
#include "photos/threads/clock.h"
#include "photos/windows/app-window.h"

namespace {
std::shared_ptr<Clock>& fullscreen_clock() {
  static std::shared_ptr<Clock> clock;
  return clock;
}
}  // namespace

// Affects windows constructed later; an open one keeps the clock it took. Null brings back the
// main-loop clock.
void FullscreenWindow::set_clock(std::shared_ptr<Clock> clock) { fullscreen_clock() = std::move(clock); }

FullscreenWindow::FullscreenWindow(std::unique_ptr<Page> owned_page)
    : page_(std::move(owned_page)), toolbar_window_(std::make_unique<Gtk::Window>(Gtk::WINDOW_POPUP)),
      clock_(fullscreen_clock() ? fullscreen_clock() : Clock::main_loop()) {
  Page& page = *page_;
  set_current_page(page);
  // The UI manager rebuilds its widgets lazily after a merge; forcing it here makes them ready
  // before the toolbar is fetched below.
  ui_->ensure_update();
  add_accel_group(ui_->get_accel_group());

  AppWindow* app = AppWindow::get_instance();
  if (app) set_screen(app->get_screen());
  auto display = get_screen()->get_display();
  Glib::RefPtr<Gdk::Monitor> monitor;
  if (app && app->get_window()) monitor = display->get_monitor_at_window(app->get_window());
  // A display may report no primary monitor, so the first one is the last resort.
  if (!monitor) monitor = display->get_primary_monitor();
  if (!monitor) monitor = display->get_monitor(0);
  if (monitor) monitor->get_geometry(monitor_);
  move(monitor_.get_x(), monitor_.get_y());
  set_border_width(0);

  pin_button_.set_icon_widget(*Gtk::make_managed<Gtk::Image>("pin-toolbar", Gtk::ICON_SIZE_LARGE_TOOLBAR));
  pin_button_.set_label(_("Pin Toolbar"));
  pin_button_.set_tooltip_text(_("Pin the toolbar open"));
  connections_ += pin_button_.signal_clicked().connect([this] { update_toolbar_dismissal(); });

  close_button_.set_icon_widget(*Gtk::make_managed<Gtk::Image>("window-restore-symbolic", Gtk::ICON_SIZE_LARGE_TOOLBAR));
  close_button_.set_tooltip_text(_("Leave fullscreen"));
  close_button_.set_label(_("Leave fullscreen"));
  connections_ += close_button_.signal_clicked().connect([this] { close(); });

  Gtk::Toolbar* toolbar = page.get_toolbar();
  // Without the overflow arrow the toolbar requests room for all its items, which the centring in
  // position_toolbar() relies on.
  if (toolbar) toolbar->set_show_arrow(false);
  if (auto* hider = dynamic_cast<FullscreenToolbarHider*>(&page)) {
    connections_ += hider->signal_hide_toolbar().connect([this] { hide_toolbar(); });
  } else if (toolbar) {
    toolbar->append(pin_button_);
  }
  page.set_cursor_hide_time(CURSOR_HIDE_MSEC);
  page.start_cursor_hiding();
  if (toolbar) toolbar->append(close_button_);

  toolbar_window_->set_screen(get_screen());
  toolbar_window_->set_border_width(0);
  if (toolbar) {
    if (toolbar->get_parent()) toolbar->get_parent()->remove(*toolbar);
    toolbar_window_->add(*toolbar);
  }
  connections_ += toolbar_window_->signal_realize().connect([this] { position_toolbar(); });

  add(page);
  set_default_size(monitor_.get_width(), monitor_.get_height());
  fullscreen();
  show_all();
  add_events(Gdk::POINTER_MOTION_MASK);
  invoke_toolbar();
}

FullscreenWindow::~FullscreenWindow() {
  if (pointer_timer_) clock_->remove(pointer_timer_);
  if (dismissal_timer_) clock_->remove(dismissal_timer_);
  connections_.clear();
  release_page();
  // Taken out by hand, since destroying the pop-up would destroy a child still inside it.
  if (Gtk::Widget* toolbar = toolbar_window_->get_child()) {
    toolbar_window_->remove();
    // The toolbar belongs to the page: it keeps its own buttons, not ours.
    if (auto* bar = dynamic_cast<Gtk::Toolbar*>(toolbar)) {
      if (pin_button_.get_parent() == bar) bar->remove(pin_button_);
      if (close_button_.get_parent() == bar) bar->remove(close_button_);
    }
  }
}

void FullscreenWindow::release_page() {
  if (released_) return;
  released_ = true;
  // Fetched before clear_current_page(), which sets the window's pointer to null.
  Page* page = get_current_page();
  if (!page) return;
  clear_current_page();
  page->stop_cursor_hiding();
  // A page closed before its first configure event was never told it was shown.
  if (switched_to_) page->switching_from();
  remove();
}

void FullscreenWindow::position_toolbar() {
  int minimum = 0, natural_width = 0, natural_height = 0;
  toolbar_window_->get_preferred_width(minimum, natural_width);
  toolbar_window_->get_preferred_height(minimum, natural_height);
  // On a 1920x1080 monitor at (1920, 0), a 600x48 toolbar goes to x = 1920 + 1320 / 2 = 2580 and y
  // = 1032. A toolbar wider than a monitor at x = 0 gives a negative x, raised to 0 below.
  int x = monitor_.get_x() + (monitor_.get_width() - natural_width) / 2;
  int y = monitor_.get_y() + monitor_.get_height() - natural_height;
  toolbar_window_->move(std::max(x, 0), std::max(y, 0));
  toolbar_window_->set_opacity(TOOLBAR_OPACITY);
}

bool FullscreenWindow::is_pointer_near_toolbar() {
  auto toolbar_gdk = toolbar_window_->get_window();
  if (!toolbar_gdk) return false;
  auto seat = get_display()->get_default_seat();
  if (!seat || !seat->get_pointer()) {
    HLOG_DEBUG("No device manager for display");
    return false;
  }
  int px = 0, py = 0;
  seat->get_pointer()->get_position(px, py);
  int tx = 0, ty = 0;
  toolbar_gdk->get_origin(tx, ty);
  // Only the height counts: with the toolbar's top at 1032, a pointer at y = 1040 is near it at
  // any x.
  return py >= ty;
}

void FullscreenWindow::invoke_toolbar() {
  toolbar_window_->show_all();
  toolbar_shown_ = true;
  // hide_toolbar() leaves the timer running until its next tick, so a quick reshow may still find
  // the old one; two must not run together.
  if (dismissal_timer_) clock_->remove(dismissal_timer_);
  dismissal_timer_ = clock_->add_timeout(G_PRIORITY_DEFAULT, DISMISSAL_CHECK_MSEC, [this] {
    if (on_dismissal_check()) return true;
    dismissal_timer_ = 0;
    return false;
  });
}

void FullscreenWindow::hide_toolbar() {
  toolbar_window_->hide();
  toolbar_shown_ = false;
}

bool FullscreenWindow::on_motion_notify_event(GdkEventMotion* event) {
  // One wait at a time: the flag keeps further motion from adding timers until on_pointer_check()
  // clears it. That check looks at the pointer again, so a brief pass over the edge shows nothing.
  if (!toolbar_shown_ && !waiting_for_invoke_ && is_pointer_near_toolbar()) {
    waiting_for_invoke_ = true;
    pointer_timer_ = clock_->add_timeout(G_PRIORITY_DEFAULT, POINTER_CHECK_MSEC, [this] {
      pointer_timer_ = 0;
      on_pointer_check();
      return false;
    });
  }
  return PageWindow::on_motion_notify_event(event);
}

bool FullscreenWindow::on_pointer_check() {
  waiting_for_invoke_ = false;
  if (!toolbar_shown_ && is_pointer_near_toolbar()) invoke_toolbar();
  return false;
}

bool FullscreenWindow::on_dismissal_check() {
  if (!toolbar_shown_ || !toolbar_window_) return false;
  // A pinned toolbar keeps the timer alive, so that dismissal resumes after unpinning.
  if (!toolbar_dismissal_enabled_) return true;
  if (is_pointer_near_toolbar()) {
    left_toolbar_time_ = 0;
    return true;
  }
  // Whole seconds, compared with a strict "greater than": if the pointer is first seen away at
  // second 10, second 11 gives 1 > 1 and waits, and second 12 hides the toolbar. Zero means that
  // no wait has begun.
  const int64_t now = int64_t(clock_->now_ms() / 1000);
  // A clock set back starts the wait again.
  if (left_toolbar_time_ == 0 || now < left_toolbar_time_) {
    left_toolbar_time_ = now;
    return true;
  }
  if (now - left_toolbar_time_ > TOOLBAR_DISMISSAL_SEC) {
    hide_toolbar();
    return false;
  }
  return true;
}

bool FullscreenWindow::on_configure_event(GdkEventConfigure* event) {
  bool result = PageWindow::on_configure_event(event);
  if (!switched_to_) {
    if (Page* page = get_current_page()) page->switched_to();
    switched_to_ = true;
  }
  return result;
}

bool FullscreenWindow::on_key_press_event(GdkEventKey* event) {
  const char* name = gdk_keyval_name(event->keyval);
  // A key without a name gives null, from which a std::string must not be built.
  const std::string key = name ? name : "";
  if (key == "F11" || key == "Escape") {
    close();
    return true;
  }
  if (AppWindow* app = AppWindow::get_instance()) {
    gboolean ignored = FALSE;
    g_signal_emit_by_name(app->gobj(), "key-press-event", event, &ignored);
  }
  return PageWindow::on_key_press_event(event);
}

bool FullscreenWindow::on_delete_event(GdkEventAny*) {
  AppWindow* app = AppWindow::get_instance();
  close();
  if (app) app->on_quit();
  // True stops GTK's default handling, which would destroy the window itself.
  return true;
}

void FullscreenWindow::close() {
  if (closed_) return;
  // Set before the calls below, so that a nested or repeated close() does nothing.
  closed_ = true;
  hide_toolbar();
  if (AppWindow* app = AppWindow::get_instance()) app->end_fullscreen();
}
