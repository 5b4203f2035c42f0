// A window test in miniature for the leak check of tests with a display: it opens a window, lets it
// draw, closes it and ends, leaking on request. Run through run-test with a display:
//   window-leak-probe clean    must pass: what the toolkit keeps for the process is not reported
//   window-leak-probe memory   must fail: a block the test's own code leaks
//   window-leak-probe widget   must fail: a widget made and never released
//   window-leak-probe box      must fail: a container made and never released
//   window-leak-probe button   must fail: a button made and never released
//   window-leak-probe buffer   must fail: an extra reference on the entry's buffer, never dropped
//   window-leak-probe dialog   must fail: a dialog made, shown and hidden, never destroyed
//   window-leak-probe menu     must fail: a context menu made for a click, never destroyed
//   window-leak-probe destroyed must fail: a window destroyed that a stray reference keeps
//   window-leak-probe kept     must pass: a window left open and the menu attached to it
// A widget with a style context and an object that ever had a signal handler stay reachable through
// GLib's tables; the ledger of common/object-ledger.h reports them.
#include <gtk/gtk.h>

#include <cstring>

#include "common/object-ledger.h"

int* volatile kept;

namespace {

__attribute__((noinline)) void leaked_by_the_window_test() {
  kept = new int[16];
  kept = nullptr;
}

__attribute__((noinline)) void widget_leaked_by_the_window_test() {
  // Owned here and never released: only this code holds it, and it forgets it.
  GtkWidget* label = gtk_label_new("forgotten");
  g_object_ref_sink(label);
}

__attribute__((noinline)) void container_leaked_by_the_window_test(bool button) {
  GtkWidget* widget = button ? gtk_button_new_with_label("forgotten") : gtk_box_new(GTK_ORIENTATION_VERTICAL, 0);
  g_object_ref_sink(widget);
}

__attribute__((noinline)) void buffer_kept_by_the_window_test(GtkWidget* entry) {
  g_object_ref(gtk_entry_get_buffer(GTK_ENTRY(entry)));
}

GtkWidget* shown_menu;

void settle() {
  while (g_main_context_pending(nullptr)) g_main_context_iteration(nullptr, FALSE);
}

__attribute__((noinline)) void dialog_forgotten_by_the_window_test(GtkWidget* window) {
  GtkWidget* dialog = gtk_dialog_new_with_buttons("Forgotten", GTK_WINDOW(window), GTK_DIALOG_MODAL, "_Close",
                                                  GTK_RESPONSE_CLOSE, nullptr);
  gtk_widget_show_all(dialog);
  settle();
  gtk_widget_hide(dialog);
}

// A right click's handler that makes its menu afresh each time and never destroys it.
__attribute__((noinline)) gboolean menu_forgotten_by_the_window_test(GtkWidget*, GdkEventButton* event, gpointer) {
  GtkWidget* menu = gtk_menu_new();
  gtk_menu_shell_append(GTK_MENU_SHELL(menu), gtk_menu_item_new_with_label("Forgotten"));
  gtk_widget_show_all(menu);
  gtk_menu_popup_at_pointer(GTK_MENU(menu), reinterpret_cast<GdkEvent*>(event));
  shown_menu = menu;
  return TRUE;
}

// A right click on the window, as the display delivers it.
void right_click(GtkWidget* window) {
  GdkEvent* event = gdk_event_new(GDK_BUTTON_PRESS);
  event->button.window = GDK_WINDOW(g_object_ref(gtk_widget_get_window(window)));
  event->button.button = GDK_BUTTON_SECONDARY;
  event->button.time = GDK_CURRENT_TIME;
  event->button.x = event->button.y = 10;
  gdk_event_set_device(event, gdk_seat_get_pointer(gdk_display_get_default_seat(gtk_widget_get_display(window))));
  gtk_main_do_event(event);
  gdk_event_free(event);
}

__attribute__((noinline)) void window_kept_by_the_window_test() {
  GtkWidget* window = gtk_window_new(GTK_WINDOW_TOPLEVEL);
  gtk_container_add(GTK_CONTAINER(window), gtk_label_new("destroyed"));
  gtk_widget_show_all(window);
  settle();
  g_object_ref(window);
  gtk_widget_destroy(window);
}

}  // namespace

int main(int argc, char** argv) {
  Halcyra::start_object_ledger();
  const char* mode = argc > 1 ? argv[1] : "clean";
  if (!gtk_init_check(&argc, &argv)) return 2;
  GtkWidget* window = gtk_window_new(GTK_WINDOW_TOPLEVEL);
  GtkWidget* entry = gtk_entry_new();
  gtk_entry_set_text(GTK_ENTRY(entry), "Some text to shape and draw");
  gtk_container_add(GTK_CONTAINER(window), entry);
  bool drawn = false;
  g_signal_connect(window, "draw", G_CALLBACK(+[](GtkWidget*, cairo_t*, gpointer done) -> gboolean {
                     *static_cast<bool*>(done) = true;
                     return FALSE;
                   }),
                   &drawn);
  gtk_widget_show_all(window);
  if (std::strcmp(mode, "buffer") == 0) buffer_kept_by_the_window_test(entry);
  while (!drawn) g_main_context_iteration(nullptr, TRUE);
  if (std::strcmp(mode, "dialog") == 0) dialog_forgotten_by_the_window_test(window);
  if (std::strcmp(mode, "menu") == 0) {
    g_signal_connect(window, "button-press-event", G_CALLBACK(menu_forgotten_by_the_window_test), nullptr);
    for (int click = 0; click < 2; ++click) {
      right_click(window);
      settle();
      // Dismissed, as a key press or a click elsewhere does.
      gtk_menu_popdown(GTK_MENU(shown_menu));
      shown_menu = nullptr;
      settle();
    }
  }
  if (std::strcmp(mode, "destroyed") == 0) window_kept_by_the_window_test();
  // Open at the end, with a menu attached to it for good: both are the window's, not leaks.
  if (std::strcmp(mode, "kept") == 0) {
    GtkWidget* menu = gtk_menu_new();
    gtk_menu_attach_to_widget(GTK_MENU(menu), entry, nullptr);
    settle();
    return 0;
  }
  gtk_widget_destroy(window);
  settle();
  if (std::strcmp(mode, "memory") == 0) leaked_by_the_window_test();
  if (std::strcmp(mode, "widget") == 0) widget_leaked_by_the_window_test();
  if (std::strcmp(mode, "box") == 0) container_leaked_by_the_window_test(false);
  if (std::strcmp(mode, "button") == 0) container_leaked_by_the_window_test(true);
  return 0;
}
