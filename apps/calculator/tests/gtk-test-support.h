#pragma once
// What the window tests share: toolkit set-up, waiting on the main loop with a bound, synthesised keys,
// and a screenshot of the X display.
#include <gdk/gdk.h>
#include <glibmm/main.h>
#include <gtkmm/main.h>
#include <gtkmm/window.h>

#include <string>

#include "tests/support/main-loop.h"

namespace CalculatorTest {

inline void init_gtk() {
  static bool done = [] {
    gtk_init(nullptr, nullptr);
    Gtk::Main::init_gtkmm_internals();
    return true;
  }();
  (void)done;
}

using Halcyra::Test::run_until;

// A key press and release as the X server would deliver them to `window`.
inline void press_key(Gtk::Window& window, guint keyval, guint state = 0) {
  GdkWindow* gdk_window = window.get_window()->gobj();
  GdkDisplay* display = gdk_window_get_display(gdk_window);
  GdkEvent* event = gdk_event_new(GDK_KEY_PRESS);
  event->key.window = GDK_WINDOW(g_object_ref(gdk_window));
  event->key.send_event = TRUE;
  event->key.time = GDK_CURRENT_TIME;
  event->key.keyval = keyval;
  event->key.state = state;
  GdkKeymapKey* keys = nullptr;
  gint n = 0;
  if (gdk_keymap_get_entries_for_keyval(gdk_keymap_get_for_display(display), keyval, &keys, &n) && n > 0) {
    event->key.hardware_keycode = keys[0].keycode;
    event->key.group = keys[0].group;
  }
  g_free(keys);
  gdk_event_set_device(event, gdk_seat_get_keyboard(gdk_display_get_default_seat(display)));
  gtk_main_do_event(event);
  event->type = GDK_KEY_RELEASE;
  gtk_main_do_event(event);
  gdk_event_free(event);
}

inline void type_text(Gtk::Window& window, const std::string& ascii) {
  for (char c : ascii) press_key(window, gdk_unicode_to_keyval(static_cast<guchar>(c)));
}

}  // namespace CalculatorTest
