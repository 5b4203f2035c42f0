// A window test in miniature for the leak check of tests with a display: it opens a window, lets it
// draw, closes it and ends, leaking on request. Run through run-test with a display:
//   window-leak-probe clean    must pass: what the toolkit keeps for the process is not reported
//   window-leak-probe memory   must fail: a block the test's own code leaks
//   window-leak-probe widget   must fail: a widget made and never released
#include <gtk/gtk.h>

#include <cstring>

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

}  // namespace

int main(int argc, char** argv) {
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
  while (!drawn) g_main_context_iteration(nullptr, TRUE);
  gtk_widget_destroy(window);
  while (g_main_context_pending(nullptr)) g_main_context_iteration(nullptr, FALSE);
  if (std::strcmp(mode, "memory") == 0) leaked_by_the_window_test();
  if (std::strcmp(mode, "widget") == 0) widget_leaked_by_the_window_test();
  return 0;
}
