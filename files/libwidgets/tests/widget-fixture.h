#pragma once
// A shown window holding the widget under test, and the focus and pointer events a user would cause.
#include <gdk/gdk.h>
#include <gtest/gtest.h>
#include <gtkmm/window.h>

#include <memory>

#include "tests/support/gtk-input.h"
#include "tests/support/main-loop.h"

namespace Vindle::Test {

class WidgetTest : public ::testing::Test {
 protected:

  // Puts `widget` into a shown window and lets it be drawn.
  void show(Gtk::Widget& widget) {
    window.set_default_size(900, 60);
    window.add(widget);
    window.show_all();
    Halcyra::Test::run_until([&] { return widget.get_mapped(); });
    // A window gives its first widget the focus; the user has not clicked anything yet.
    window.unset_focus();
    Halcyra::Test::drain_main_loop();
  }
  // As the window system reports the keyboard focus arriving at or leaving `widget`.
  static void focus(Gtk::Widget& widget, bool in) {
    if (in) widget.grab_focus();
    GdkEvent* event = gdk_event_new(GDK_FOCUS_CHANGE);
    event->focus_change.window = GDK_WINDOW(g_object_ref(widget.get_window()->gobj()));
    event->focus_change.in = in;
    gtk_widget_send_focus_change(GTK_WIDGET(widget.gobj()), event);
    gdk_event_free(event);
  }
  // A button event on `widget`'s window at (x, y), at event time `time`.
  static GdkEvent* button_event(Gtk::Widget& widget, GdkEventType type, guint button, double x, double y,
                                guint32 time) {
    return button_event(widget.get_window()->gobj(), type, button, x, y, time);
  }
  static GdkEvent* button_event(GdkWindow* gdk_window, GdkEventType type, guint button, double x, double y,
                                guint32 time) {
    GdkEvent* event = gdk_event_new(type);
    event->button.window = GDK_WINDOW(g_object_ref(gdk_window));
    event->button.send_event = TRUE;
    event->button.time = time;
    event->button.button = button;
    event->button.x = x;
    event->button.y = y;
    int ox = 0, oy = 0;
    gdk_window_get_origin(gdk_window, &ox, &oy);
    event->button.x_root = ox + x;
    event->button.y_root = oy + y;
    gdk_event_set_device(event, gdk_seat_get_pointer(gdk_display_get_default_seat(gdk_window_get_display(gdk_window))));
    return event;
  }
  // The window a widget of its own keeps for its input (an entry's text area).
  static GdkWindow* input_window_of(Gtk::Widget& widget) {
    for (GList* l = gdk_window_peek_children(widget.get_window()->gobj()); l; l = l->next) {
      gpointer owner = nullptr;
      gdk_window_get_user_data(GDK_WINDOW(l->data), &owner);
      if (owner == widget.gobj() && gdk_window_get_width(GDK_WINDOW(l->data)) > 47) return GDK_WINDOW(l->data);
    }
    return widget.get_window()->gobj();
  }
  // Sends a key press to `widget` as the window hands it on.
  static bool key(Gtk::Widget& widget, guint keyval, guint state = 0) {
    auto* toplevel = dynamic_cast<Gtk::Window*>(widget.get_toplevel());
    GdkEvent* event = Halcyra::Test::new_key_event(*toplevel, GDK_KEY_PRESS, keyval, state);
    gboolean handled = FALSE;
    g_signal_emit_by_name(widget.gobj(), "key-press-event", event, &handled);
    gdk_event_free(event);
    return handled;
  }

  // The toolkit comes up before the window is made; the window is made apart from the fixture, whose
  // other members follow it.
  WidgetTest() : window_((Halcyra::Test::init_gtk(), std::make_unique<Gtk::Window>())), window(*window_) {}

  std::unique_ptr<Gtk::Window> window_;
  Gtk::Window& window;
};

}  // namespace Vindle::Test
