// Another program's window that offers one file by direct save (XdndDirectSave0): the file name it
// proposes is its first argument, which may be anything. Dragged onto a folder, it writes the file
// where the folder answers. It reports on standard output, one line each: "ready" once shown,
// "saved PATH" when it wrote the file, "refused URI" for an answer it could not use, "end" when the
// drag is over. With --uri it offers a URI list instead, as a program dragging a file of its own does
// ("gave URI" when asked for it).
//   xds-source NAME X Y
//   xds-source --uri=URI X Y
#include <gdk/gdk.h>
#include <gtk/gtk.h>

#include <cstdio>
#include <cstdlib>
#include <string>

namespace {

std::string proposed;
std::string offered_uri;

GdkAtom xds_atom() { return gdk_atom_intern_static_string("XdndDirectSave0"); }
GdkAtom text_atom() { return gdk_atom_intern_static_string("text/plain"); }

void say(const std::string& line) {
  std::printf("%s\n", line.c_str());
  std::fflush(stdout);
}

void on_begin(GtkWidget*, GdkDragContext* context, gpointer) {
  say("begin");
  gdk_property_change(gdk_drag_context_get_source_window(context), xds_atom(), text_atom(), 8, GDK_PROP_MODE_REPLACE,
                      reinterpret_cast<const guchar*>(proposed.data()), static_cast<gint>(proposed.size()));
}

void on_data_get(GtkWidget*, GdkDragContext* context, GtkSelectionData* data, guint, guint, gpointer) {
  GdkAtom type = GDK_NONE;
  gint format = 0, length = 0;
  guchar* value = nullptr;
  std::string uri;
  if (gdk_property_get(gdk_drag_context_get_source_window(context), xds_atom(), text_atom(), 0, 4096, FALSE, &type,
                       &format, &length, &value) &&
      value)
    uri.assign(reinterpret_cast<const char*>(value), static_cast<size_t>(length));
  g_free(value);
  const char* answer = "E";
  gchar* path = uri.empty() ? nullptr : g_filename_from_uri(uri.c_str(), nullptr, nullptr);
  if (path && g_file_set_contents(path, "saved by the source", -1, nullptr)) {
    say(std::string("saved ") + path);
    answer = "S";
  } else {
    say("refused " + uri);
  }
  g_free(path);
  gtk_selection_data_set(data, gtk_selection_data_get_target(data), 8, reinterpret_cast<const guchar*>(answer), 1);
}

void on_uri_get(GtkWidget*, GdkDragContext*, GtkSelectionData* data, guint, guint, gpointer) {
  const std::string list = offered_uri + "\r\n";
  gtk_selection_data_set(data, gtk_selection_data_get_target(data), 8, reinterpret_cast<const guchar*>(list.data()),
                         static_cast<gint>(list.size()));
  say("gave " + offered_uri);
}

void on_end(GtkWidget*, GdkDragContext*, gpointer) { say("end"); }

}  // namespace

int main(int argc, char** argv) {
  gtk_init(&argc, &argv);
  if (argc < 4) return 2;
  const std::string first = argv[1];
  GtkWidget* window = gtk_window_new(GTK_WINDOW_TOPLEVEL);
  gtk_window_set_title(GTK_WINDOW(window), "xds-source");
  gtk_window_set_default_size(GTK_WINDOW(window), 200, 200);
  gtk_window_move(GTK_WINDOW(window), std::atoi(argv[2]), std::atoi(argv[3]));
  if (first.rfind("--uri=", 0) == 0) {
    offered_uri = first.substr(6);
    static const GtkTargetEntry targets[] = {{const_cast<gchar*>("text/uri-list"), 0, 0}};
    gtk_drag_source_set(window, GDK_BUTTON1_MASK, targets, 1,
                        static_cast<GdkDragAction>(GDK_ACTION_COPY | GDK_ACTION_MOVE | GDK_ACTION_LINK));
    g_signal_connect(window, "drag-begin", G_CALLBACK(+[](GtkWidget*, GdkDragContext*, gpointer) { say("begin"); }),
                     nullptr);
    g_signal_connect(window, "drag-data-get", G_CALLBACK(on_uri_get), nullptr);
  } else {
    proposed = first;
    static const GtkTargetEntry targets[] = {{const_cast<gchar*>("XdndDirectSave0"), 0, 0}};
    gtk_drag_source_set(window, GDK_BUTTON1_MASK, targets, 1, GDK_ACTION_COPY);
    g_signal_connect(window, "drag-begin", G_CALLBACK(on_begin), nullptr);
    g_signal_connect(window, "drag-data-get", G_CALLBACK(on_data_get), nullptr);
  }
  g_signal_connect(window, "drag-end", G_CALLBACK(on_end), nullptr);
  g_signal_connect(window, "destroy", G_CALLBACK(gtk_main_quit), nullptr);
  g_signal_connect(window, "map-event", G_CALLBACK(+[](GtkWidget*, GdkEvent*, gpointer) {
                     say("ready");
                     return FALSE;
                   }),
                   nullptr);
  gtk_widget_show_all(window);
  gtk_main();
  return 0;
}
