/*
 * Sets up an undecorated utility window whose controls all sit inside one frame, and mutes GDK
 * warnings while at least one such window exists. Keys left unhandled here are re-emitted on the
 * application window.
 */
#include "photos/editing/editing-tool-window.h"

#include "photos/windows/app-window.h"

namespace EditingTools {

namespace {
// GDK warns about the utility windows' transient parent and focus under some window managers; the
// warnings are silenced while any tool window exists.
int silenced_windows = 0;
guint gdk_handler = 0;

void silence_gdk_warnings() {
  if (silenced_windows++ == 0)
    gdk_handler = g_log_set_handler("Gdk", G_LOG_LEVEL_WARNING, [](const gchar*, GLogLevelFlags, const gchar*, gpointer) {},
                                    nullptr);
}

// Must pair with one silence_gdk_warnings() call: with two windows open the count goes 2, 1, 0,
// and the handler comes off at 0.
void restore_gdk_warnings() {
  if (--silenced_windows == 0 && gdk_handler) {
    g_log_remove_handler("Gdk", gdk_handler);
    gdk_handler = 0;
  }
}
}  // namespace

EditingToolWindow::EditingToolWindow(Gtk::Window& container) {
  set_type_hint(Gdk::WINDOW_TYPE_HINT_UTILITY);
  set_decorated(false);
  set_transient_for(container);
  Gtk::Window::on_add(&frame_);
  frame_.show();
  add_events(Gdk::BUTTON_PRESS_MASK | Gdk::KEY_PRESS_MASK);
  set_focus_on_map(true);
  set_accept_focus(true);
  set_can_focus(true);
  silence_gdk_warnings();
}

EditingToolWindow::~EditingToolWindow() { restore_gdk_warnings(); }

// Any child but the frame is redirected into it; a frame holds one child, so several controls need
// a container around them.
void EditingToolWindow::on_add(Gtk::Widget* widget) {
  if (widget == &frame_)
    Gtk::Window::on_add(widget);
  else
    frame_.add(*widget);
}

bool EditingToolWindow::on_button_press_event(GdkEventButton* event) {
  if (event->button == 1) {
    begin_move_drag(1, int(event->x_root), int(event->y_root), event->time);
    user_moved_ = true;
  } else {
    Gtk::Window::on_button_press_event(event);
  }
  return true;
}

bool EditingToolWindow::on_key_press_event(GdkEventKey* event) {
  // The focused control gets the key first, so typing in an entry does not trigger a page
  // shortcut.
  if (Gtk::Window::on_key_press_event(event)) return true;
  AppWindow* app = AppWindow::get_instance();
  if (!app) return false;
  gboolean handled = FALSE;
  g_signal_emit_by_name(app->gobj(), "key-press-event", event, &handled);
  return handled;
}

}  // namespace EditingTools
