#pragma once
// Synthesised keyboard input for widget tests, delivered through GTK's own event path as if the X
// server had sent it (header-only, so only GTK tests pull in the toolkit).
#include <gdk/gdk.h>
#include <gtkmm/main.h>
#include <gtkmm/window.h>

#include <string>
#include <vector>

namespace Halcyra::Test {

// The toolkit and its C++ wrappers set up once per process, whichever test comes first.
inline void init_gtk() {
  static const bool done = [] {
    gtk_init(nullptr, nullptr);
    Gtk::Main::init_gtkmm_internals();
    return true;
  }();
  (void)done;
}

// The toplevel windows, each held until this goes: answering a dialog found among them may destroy it
// and the windows listed after it, which the toolkit's own list does not keep alive.
class Toplevels {
 public:
  Toplevels() {
    GList* list = gtk_window_list_toplevels();
    for (GList* l = list; l; l = l->next) windows_.push_back(GTK_WINDOW(g_object_ref(l->data)));
    g_list_free(list);
  }
  ~Toplevels() {
    for (GtkWindow* window : windows_) g_object_unref(window);
  }
  Toplevels(const Toplevels&) = delete;
  Toplevels& operator=(const Toplevels&) = delete;
  auto begin() const { return windows_.begin(); }
  auto end() const { return windows_.end(); }

 private:
  std::vector<GtkWindow*> windows_;
};

// A key event of `type` on `window`, with the hardware keycode the keymap gives the key value so
// keycode-based shortcuts and key bindings see it too. The caller frees it.
inline GdkEvent* new_key_event(Gtk::Window& window, GdkEventType type, guint keyval, guint state = 0) {
  GdkWindow* gdk_window = window.get_window()->gobj();
  GdkDisplay* display = gdk_window_get_display(gdk_window);
  GdkEvent* event = gdk_event_new(type);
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
  return event;
}

// One key event (GDK_KEY_PRESS or GDK_KEY_RELEASE) on `window`, for a test that lets the main loop
// run between a key's press and its release.
inline void send_key(Gtk::Window& window, GdkEventType type, guint keyval, guint state = 0) {
  GdkEvent* event = new_key_event(window, type, keyval, state);
  gtk_main_do_event(event);
  gdk_event_free(event);
}

// A key press and release on `window`.
inline void press_key(Gtk::Window& window, guint keyval, guint state = 0) {
  GdkEvent* event = new_key_event(window, GDK_KEY_PRESS, keyval, state);
  gtk_main_do_event(event);
  event->type = GDK_KEY_RELEASE;
  gtk_main_do_event(event);
  gdk_event_free(event);
}

// A button event (GDK_BUTTON_PRESS or GDK_BUTTON_RELEASE) at (x, y) of `window`, as the X server
// delivers it.
inline void send_button(GdkWindow* window, GdkEventType type, double x, double y, guint button) {
  GdkEvent* event = gdk_event_new(type);
  event->button.window = GDK_WINDOW(g_object_ref(window));
  event->button.send_event = TRUE;
  event->button.time = GDK_CURRENT_TIME;
  event->button.x = x;
  event->button.y = y;
  event->button.button = button;
  gdk_event_set_device(event, gdk_seat_get_pointer(gdk_display_get_default_seat(gdk_window_get_display(window))));
  gtk_main_do_event(event);
  gdk_event_free(event);
}

// A pointer motion to (x, y) of `window` with `state` held (the first button by default), as the X
// server delivers it.
inline void send_motion(GdkWindow* window, double x, double y, guint state = GDK_BUTTON1_MASK) {
  GdkEvent* event = gdk_event_new(GDK_MOTION_NOTIFY);
  event->motion.window = GDK_WINDOW(g_object_ref(window));
  event->motion.send_event = TRUE;
  event->motion.time = GDK_CURRENT_TIME;
  event->motion.x = x;
  event->motion.y = y;
  event->motion.state = state;
  gdk_event_set_device(event, gdk_seat_get_pointer(gdk_display_get_default_seat(gdk_window_get_display(window))));
  gtk_main_do_event(event);
  gdk_event_free(event);
}

// Each ASCII character of `text` as a key press.
inline void type_text(Gtk::Window& window, const std::string& text) {
  for (char c : text) press_key(window, gdk_unicode_to_keyval(static_cast<guchar>(c)));
}

}  // namespace Halcyra::Test
