/*
 * Plays a short cloud animation in one small popup window that is reused. show_at places the
 * window and starts a timer; step turns elapsed time into progress and asks for a redraw, and
 * on_draw paints from that progress alone.
 */
#include "platform/quayne/poof-window.h"

#include <glibmm/main.h>

#include <algorithm>
#include <cmath>

namespace Quayne {

namespace {
constexpr int SIZE = 64;
}

PoofWindow& PoofWindow::get_default() {
  // Allocated once and never deleted, so no GTK window is destroyed during static teardown at
  // exit.
  static auto* window = new PoofWindow();
  return *window;
}

PoofWindow::PoofWindow() : Gtk::Window(Gtk::WINDOW_POPUP) {
  set_default_size(SIZE, SIZE);
  set_size_request(SIZE, SIZE);
  set_app_paintable(true);
  set_accept_focus(false);
  if (auto visual = get_screen()->get_rgba_visual()) gtk_widget_set_visual(GTK_WIDGET(gobj()), visual->gobj());
}

PoofWindow::~PoofWindow() { timer_.disconnect(); }

void PoofWindow::show_at(int x, int y) {
  // Stops a run still in progress, so that two timers never drive the window at once.
  timer_.disconnect();
  move(x - SIZE / 2, y - SIZE / 2);
  start_ = g_get_monotonic_time();
  progress_ = 0;
  show();
  queue_draw();
  timer_ = Glib::signal_timeout().connect(sigc::mem_fun(*this, &PoofWindow::step), 30);
}

bool PoofWindow::step() {
  // Progress follows the clock, not the number of ticks, so late ticks do not lengthen the
  // animation: 150 ms after the start it is 150000 / 300000 = 0.5.
  progress_ = std::min(1.0, (g_get_monotonic_time() - start_) / (DURATION_MS * 1000.0));
  queue_draw();
  if (progress_ < 1.0) return true;
  hide();
  return false;
}

bool PoofWindow::on_draw(const Cairo::RefPtr<Cairo::Context>& cr) {
  // SOURCE replaces the old pixels with transparency, where OVER would leave the previous frame
  // showing.
  cr->set_operator(Cairo::OPERATOR_SOURCE);
  cr->set_source_rgba(0, 0, 0, 0);
  cr->paint();
  cr->set_operator(Cairo::OPERATOR_OVER);
  // A few puffs that grow outwards while they fade.
  const double radius = SIZE / 6.0 * (1 + progress_);
  // At progress 0.5 the puffs have radius 16, sit 6.4 pixels from the centre and have opacity
  // 0.45.
  const double spread = SIZE / 5.0 * progress_;
  cr->set_source_rgba(0.85, 0.85, 0.85, 0.9 * (1 - progress_));
  for (int i = 0; i < 5; ++i) {
    const double angle = i * 2 * M_PI / 5;
    cr->arc(SIZE / 2.0 + spread * std::cos(angle), SIZE / 2.0 + spread * std::sin(angle), radius, 0, 2 * M_PI);
    cr->fill();
  }
  return true;
}

}  // namespace Quayne
