// A drop target of another program that speaks the X direct-save protocol: it takes a drop, writes
// the location for the dragged file into the source's "XdndDirectSave0" property (the folder given
// on the command line joined with the suggested name, or a value given as the second argument),
// asks for the direct-save data and prints the source's answer ("answer S" or "answer E").
// Prints "ready X Y" with the root position of its middle once it is on screen.
#include <gtk/gtk.h>

#include <cstdio>
#include <cstring>
#include <string>

namespace {

std::string folder;
std::string forced_value;
GdkAtom xds() { return gdk_atom_intern_static_string("XdndDirectSave0"); }

gboolean on_motion(GtkWidget*, GdkDragContext* context, gint, gint, guint time, gpointer) {
  gdk_drag_status(context, GDK_ACTION_COPY, time);
  return TRUE;
}

gboolean on_drop(GtkWidget* widget, GdkDragContext* context, gint, gint, guint time, gpointer) {
  GdkWindow* source = gdk_drag_context_get_source_window(context);
  guchar* data = nullptr;
  gint length = 0;
  std::string name = "unnamed";
  if (gdk_property_get(source, xds(), gdk_atom_intern_static_string("text/plain"), 0, 4096, FALSE, nullptr, nullptr,
                       &length, &data) &&
      length > 0)
    name.assign(reinterpret_cast<char*>(data), static_cast<size_t>(length));
  g_free(data);
  std::printf("suggested %s\n", name.c_str());
  std::string value = forced_value.empty() ? "file://" + folder + "/" + name : forced_value;
  gdk_property_change(source, xds(), gdk_atom_intern_static_string("text/plain"), 8, GDK_PROP_MODE_REPLACE,
                      reinterpret_cast<const guchar*>(value.data()), static_cast<gint>(value.size()));
  gtk_drag_get_data(widget, context, xds(), time);
  return TRUE;
}

void on_received(GtkWidget*, GdkDragContext* context, gint, gint, GtkSelectionData* data, guint, guint time,
                 gpointer) {
  const guchar* bytes = gtk_selection_data_get_data(data);
  const gint length = gtk_selection_data_get_length(data);
  const std::string answer = length > 0 ? std::string(reinterpret_cast<const char*>(bytes), length) : "-";
  gtk_drag_finish(context, answer == "S", FALSE, time);
  gdk_display_flush(gdk_display_get_default());
  std::printf("answer %s\n", answer.c_str());
  std::fflush(stdout);
}

gboolean on_mapped(GtkWidget* window, GdkEvent*, gpointer) {
  gint x = 0, y = 0;
  gdk_window_get_origin(gtk_widget_get_window(window), &x, &y);
  std::printf("ready %d %d\n", x + 150, y + 150);
  std::fflush(stdout);
  return FALSE;
}

}  // namespace

int main(int argc, char** argv) {
  gtk_init(&argc, &argv);
  if (argc < 2) return 2;
  folder = argv[1];
  if (argc > 2) forced_value = argv[2];
  GtkWidget* window = gtk_window_new(GTK_WINDOW_TOPLEVEL);
  gtk_window_set_title(GTK_WINDOW(window), "drop target");
  gtk_window_set_default_size(GTK_WINDOW(window), 300, 300);
  gtk_window_move(GTK_WINDOW(window), 900, 100);
  GtkTargetEntry target = {const_cast<char*>("XdndDirectSave0"), 0, 0};
  gtk_drag_dest_set(window, GtkDestDefaults(0), &target, 1, GDK_ACTION_COPY);
  g_signal_connect(window, "drag-motion", G_CALLBACK(on_motion), nullptr);
  g_signal_connect(window, "drag-drop", G_CALLBACK(on_drop), nullptr);
  g_signal_connect(window, "drag-data-received", G_CALLBACK(on_received), nullptr);
  g_signal_connect(window, "map-event", G_CALLBACK(on_mapped), nullptr);
  g_signal_connect(window, "destroy", G_CALLBACK(gtk_main_quit), nullptr);
  gtk_widget_show_all(window);
  gtk_main();
  return 0;
}
