/*
 * Places, sizes and animates a dock window at the top of the primary monitor. Screen and panel
 * signals all lead to update_dimensions, which recomputes the geometry, moves the window and, once
 * it is realised, rewrites the strut. Realising the panel starts a timer that lowers
 * panel_displacement_ and goes through the same method. The popover manager calls set_expanded,
 * which also has the background manager remember or restore the focused window.
 */
#include "session/skyrail/src/panel-window.h"

#include <gdk/gdk.h>
#include <gdkmm/screen.h>
#include <glibmm/main.h>
#include <gtkmm/application.h>
#include <gtkmm/stylecontext.h>

#include "common/log.h"
#include "common/time-scale.h"
#include "session/skyrail/src/services/background-manager.h"
#include "session/skyrail/src/services/popover-manager.h"
#include "session/skyrail/src/widgets/panel.h"

namespace Skyrail {

namespace {
constexpr unsigned SHRINK_DELAY_MS = 300;
constexpr int SLIDE_IN_MS = 300;
}  // namespace

PanelWindow::PanelWindow(Gtk::Application& application) {
  auto screen = get_screen();
  monitor_number_ = screen->get_primary_monitor();
  application.reference();  // for the RefPtr below, which takes one over
  set_application(Glib::RefPtr<Gtk::Application>(&application));
  set_decorated(false);
  set_resizable(false);
  set_skip_taskbar_hint(true);
  set_app_paintable(true);
  set_type_hint(Gdk::WINDOW_TYPE_HINT_DOCK);
  set_vexpand(false);
  get_style_context()->add_class("panel");
  get_style_context()->add_class("menubar");

  connections_ +=
      screen->signal_size_changed().connect(sigc::mem_fun(*this, &PanelWindow::update_dimensions));
  connections_ +=
      screen->signal_monitors_changed().connect(sigc::mem_fun(*this, &PanelWindow::update_dimensions));
  connections_ +=
      signal_screen_changed().connect([this](const Glib::RefPtr<Gdk::Screen>&) { update_visual(); });
  // The signal reports only later screen changes, so the first visual is set here, before the
  // window is realised and its visual is fixed.
  update_visual();

  popover_manager = std::make_unique<Services::PopoverManager>(*this);
  panel_ = std::make_unique<Widgets::Panel>(*popover_manager);
  connections_ += panel_->signal_realize().connect(sigc::mem_fun(*this, &PanelWindow::on_panel_realize));
  connections_ += panel_->signal_size_allocate().connect([this](Gtk::Allocation&) { update_dimensions(); });
  add(*panel_);
  set_expanded(false);
}

PanelWindow::~PanelWindow() {
  // Handlers and timers go first because they capture this and use panel_ and popover_manager. The
  // panel holds to a popover manager given at construction, so it is destroyed before it.
  connections_.clear();
  shrink_timer_.disconnect();
  slide_timer_.disconnect();
  remove();
  panel_.reset();
  popover_manager.reset();
}

void PanelWindow::update_visual() {
  auto visual = get_screen()->get_rgba_visual();
  if (visual)
    gtk_widget_set_visual(GTK_WIDGET(gobj()), visual->gobj());
  else
    HLOG_WARNING("Compositing not available, things will Look Bad (TM)");
}

void PanelWindow::update_dimensions() {
  // The screen signals are connected before the constructor makes panel_.
  if (!panel_) return;
  panel_height_ = panel_->get_allocated_height();
  auto screen = get_screen();
  monitor_number_ = screen->get_primary_monitor();
  Gdk::Rectangle geometry;
  screen->get_monitor_geometry(monitor_number_, geometry);
  monitor_width_ = geometry.get_width();
  monitor_height_ = geometry.get_height();
  // A height of -1 means the natural one. The test keeps a resize or slide tick from shrinking the
  // window under an open popover.
  set_size_request(monitor_width_, popover_manager->has_visible_popover() ? monitor_height_ : -1);
  monitor_x_ = geometry.get_x();
  monitor_y_ = geometry.get_y();
  // The displacement runs from 0 down to -panel_height_. With monitor_y_ 0 and a height of 30, y
  // starts at -30, just above the monitor, and ends at 0.
  move(monitor_x_, monitor_y_ - panel_displacement_ - panel_height_);
  if (get_realized()) write_strut();
}

// The window manager reads the strut in device pixels: on a scaled screen the strip's ends are scaled
// as well as its height, or it would reserve only part of the monitor's width.
void PanelWindow::write_strut() {
  const int scale = get_scale_factor();
  // GDK takes 32-bit property data as an array of longs, hence gulong. With displacement -30,
  // monitor_x_ and width 1920 and scale 2, the strut's height is 60 and its inclusive ends are
  // 3840 and 7679.
  const gulong strut[12] = {0,
                            0,
                            static_cast<gulong>((monitor_y_ - panel_displacement_) * scale),
                            0,
                            0,
                            0,
                            0,
                            0,
                            static_cast<gulong>(monitor_x_ * scale),
                            static_cast<gulong>((monitor_x_ + monitor_width_) * scale - 1),
                            0,
                            0};
  gdk_property_change(get_window()->gobj(), gdk_atom_intern_static_string("_NET_WM_STRUT_PARTIAL"),
                      gdk_atom_intern_static_string("CARDINAL"), 32, GDK_PROP_MODE_REPLACE,
                      reinterpret_cast<const guchar*>(strut), 12);
}

void PanelWindow::on_panel_realize() {
  update_dimensions();
  Services::BackgroundManager::get_default().initialize(monitor_number_, panel_height_);
  // One pixel a tick for the whole height in about 300 ms; a panel not yet measured still moves.
  const int interval = panel_height_ > 0 ? SLIDE_IN_MS / panel_height_ : 10;
  slide_timer_ = Glib::signal_timeout().connect(
      [this] {
        // The height is read on each tick, so a change during the slide moves its end point.
        if (panel_displacement_ > -panel_height_) {
          --panel_displacement_;
          update_dimensions();
          return true;
        }
        return false;
      },
      Halcyra::scaled_ms(interval));
}

void PanelWindow::set_expanded(bool expanded) {
  auto& background = Services::BackgroundManager::get_default();
  if (expanded) {
    background.remember_window();
    // A shrink still pending would cut the newly expanded window back to the panel's height.
    shrink_timer_.disconnect();
    set_size_request(monitor_width_, monitor_height_);
    return;
  }
  background.restore_window();
  shrink_timer_ = Glib::signal_timeout().connect(
      [this] {
        set_size_request(monitor_width_, -1);
        return false;
      },
      Halcyra::scaled_ms(SHRINK_DELAY_MS));
}

}  // namespace Skyrail
