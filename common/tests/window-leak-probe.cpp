// A window test in miniature for the leak check of tests with a display: it opens a window, lets it
// draw, closes it and ends, leaking on request. Run through run-test with a display:
//   window-leak-probe clean    must pass: what the toolkit keeps for the process is not reported
//   window-leak-probe memory   must fail: a block the test's own code leaks
//   window-leak-probe widget   must fail: a widget made and never released
//   window-leak-probe box      must fail: a container made and never released
//   window-leak-probe button   must fail: a button made and never released
//   window-leak-probe buffer   must fail: an extra reference on the entry's buffer, never dropped
// A widget with a style context and an object that ever had a signal handler stay reachable through
// GLib's tables; the ledger of tests/support/object-ledger.h reports them.
#include <gtk/gtk.h>

#include <cstring>

#include "tests/support/object-ledger.h"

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

}  // namespace

int main(int argc, char** argv) {
  Halcyra::Test::start_object_ledger();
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
  gtk_widget_destroy(window);
  while (g_main_context_pending(nullptr)) g_main_context_iteration(nullptr, FALSE);
  if (std::strcmp(mode, "memory") == 0) leaked_by_the_window_test();
  if (std::strcmp(mode, "widget") == 0) widget_leaked_by_the_window_test();
  if (std::strcmp(mode, "box") == 0) container_leaked_by_the_window_test(false);
  if (std::strcmp(mode, "button") == 0) container_leaked_by_the_window_test(true);
  return 0;
}
