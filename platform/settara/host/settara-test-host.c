/* A small settings host for tests, written in C against the plug interface alone: it loads one plug
 * module, calls its get_plug entry, shows the plug's widget in a window and drives its slots,
 * printing what it sees (the visible page, its labels and chosen entries).
 *   settara-test-host [--screenshot FILE] [--search TEXT] [--location TEXT] MODULE
 * Exit status 0 when the plug answered every slot as the interface requires. */
#include <gdk-pixbuf/gdk-pixbuf.h>
#include <gmodule.h>
#include <gtk/gtk.h>
#include <stdio.h>
#include <stdlib.h>

#include "settara-plug.h"

static gboolean expired(gpointer flag) {
  *(gboolean*)flag = TRUE;
  return G_SOURCE_REMOVE;
}

/* Iterates the main loop until *done or 20 s passed (a bound for faults, not a wait). */
static gboolean run_until(const gboolean* done) {
  gboolean late = FALSE;
  guint timer = g_timeout_add(20000, expired, &late);
  while (!*done && !late) g_main_context_iteration(NULL, TRUE);
  if (!late) g_source_remove(timer);
  return *done;
}

static gboolean on_draw(GtkWidget* widget, cairo_t* cr, gpointer flag) {
  (void)widget;
  (void)cr;
  *(gboolean*)flag = TRUE;
  return FALSE;
}

static GtkStack* find_stack(GtkWidget* widget) {
  if (GTK_IS_STACK(widget)) return GTK_STACK(widget);
  if (!GTK_IS_CONTAINER(widget)) return NULL;
  GList* children = gtk_container_get_children(GTK_CONTAINER(widget));
  GtkStack* found = NULL;
  for (GList* l = children; l && !found; l = l->next) found = find_stack(GTK_WIDGET(l->data));
  g_list_free(children);
  return found;
}

/* What the user sees, as text: every drawn label, and the chosen entry of every drawn drop-down. */
static void print_visible(GtkWidget* widget) {
  if (!gtk_widget_get_mapped(widget)) return;
  if (GTK_IS_LABEL(widget)) printf("label: %s\n", gtk_label_get_text(GTK_LABEL(widget)));
  if (GTK_IS_COMBO_BOX_TEXT(widget)) {
    gchar* text = gtk_combo_box_text_get_active_text(GTK_COMBO_BOX_TEXT(widget));
    printf("choice: %s\n", text ? text : "(none)");
    g_free(text);
    return;
  }
  if (!GTK_IS_CONTAINER(widget)) return;
  GList* children = gtk_container_get_children(GTK_CONTAINER(widget));
  for (GList* l = children; l; l = l->next) print_visible(GTK_WIDGET(l->data));
  g_list_free(children);
}

typedef struct {
  gboolean done;
  GTree* result;
  GError* error;
} SearchState;

static void on_searched(GObject* source, GAsyncResult* result, gpointer data) {
  SearchState* state = data;
  state->result = settara_plug_search_finish(SETTARA_PLUG(source), result, &state->error);
  state->done = TRUE;
}

static gboolean print_entry(gpointer key, gpointer value, gpointer data) {
  (void)data;
  printf("  %s -> %s\n", (const char*)key, (const char*)value);
  return FALSE;
}

static void drain(void) {
  while (g_main_context_iteration(NULL, FALSE)) {
  }
}

int main(int argc, char** argv) {
  const char* screenshot = NULL;
  const char* search = "";
  const char* location = NULL;
  const char* path = NULL;
  for (int i = 1; i < argc; ++i) {
    if (g_str_equal(argv[i], "--screenshot") && i + 1 < argc)
      screenshot = argv[++i];
    else if (g_str_equal(argv[i], "--search") && i + 1 < argc)
      search = argv[++i];
    else if (g_str_equal(argv[i], "--location") && i + 1 < argc)
      location = argv[++i];
    else
      path = argv[i];
  }
  if (!path) {
    fprintf(stderr, "usage: %s [--screenshot FILE] [--search TEXT] [--location TEXT] MODULE\n", argv[0]);
    return 2;
  }
  gtk_init(NULL, NULL);

  GModule* module = g_module_open(path, G_MODULE_BIND_LAZY | G_MODULE_BIND_LOCAL);
  if (!module) {
    fprintf(stderr, "cannot load %s: %s\n", path, g_module_error());
    return 2;
  }
  SettaraPlugEntry entry = NULL;
  if (!g_module_symbol(module, "get_plug", (gpointer*)&entry) || !entry) {
    fprintf(stderr, "%s has no get_plug entry\n", path);
    return 2;
  }
  /* The plug's types stay registered for the life of the process. */
  g_module_make_resident(module);
  SettaraPlug* plug = entry(module);
  if (!SETTARA_IS_PLUG(plug)) {
    fprintf(stderr, "get_plug gave no plug\n");
    return 3;
  }
  printf("plug: %s (%s) category %d\n", settara_plug_get_code_name(plug), G_OBJECT_TYPE_NAME(plug),
         settara_plug_get_category(plug));
  printf("display-name: %s\ndescription: %s\nicon: %s\n", settara_plug_get_display_name(plug),
         settara_plug_get_description(plug), settara_plug_get_icon(plug));
  int status = 0;

  GtkWidget* widget = settara_plug_get_widget(plug);
  GtkWidget* again = settara_plug_get_widget(plug);
  if (!GTK_IS_WIDGET(widget) || widget != again) {
    fprintf(stderr, "get_widget did not give one widget twice\n");
    return 4;
  }
  g_object_unref(again);
  printf("widget: %s, the same on every call\n", G_OBJECT_TYPE_NAME(widget));

  GtkWidget* window = gtk_window_new(GTK_WINDOW_TOPLEVEL);
  gtk_window_set_default_size(GTK_WINDOW(window), 800, 600);
  gtk_container_add(GTK_CONTAINER(window), widget);
  g_object_unref(widget); /* the window holds it now */
  gboolean drawn = FALSE;
  g_signal_connect_after(window, "draw", G_CALLBACK(on_draw), &drawn);
  gtk_widget_show(window);
  settara_plug_shown(plug);
  if (!run_until(&drawn)) {
    fprintf(stderr, "the page never drew\n");
    return 5;
  }
  drain();
  GtkStack* stack = find_stack(widget);
  if (stack) printf("page: %s\n", gtk_stack_get_visible_child_name(stack));
  print_visible(widget);

  if (screenshot) {
    GdkWindow* gdk_window = gtk_widget_get_window(window);
    GdkPixbuf* shot = gdk_pixbuf_get_from_window(gdk_window, 0, 0, gdk_window_get_width(gdk_window),
                                                 gdk_window_get_height(gdk_window));
    GError* error = NULL;
    if (!shot || !gdk_pixbuf_save(shot, screenshot, "png", &error, NULL)) {
      fprintf(stderr, "cannot save the screenshot: %s\n", error ? error->message : "no picture");
      status = 6;
    } else {
      printf("screenshot: %s\n", screenshot);
    }
    g_clear_error(&error);
    if (shot) g_object_unref(shot);
  }

  SearchState state = {FALSE, NULL, NULL};
  settara_plug_search(plug, search, on_searched, &state);
  if (state.done) {
    /* The result must come from the main loop, not from inside the call. */
    fprintf(stderr, "search completed inside its start\n");
    status = 7;
  }
  if (!run_until(&state.done) || !state.result) {
    fprintf(stderr, "search gave no result: %s\n", state.error ? state.error->message : "none");
    return 7;
  }
  printf("search \"%s\": %d results\n", search, g_tree_nnodes(state.result));
  g_tree_foreach(state.result, print_entry, NULL);
  g_tree_unref(state.result);

  if (location) settara_plug_search_callback(plug, location);
  settara_plug_hidden(plug);
  printf("hidden\n");
  drain();

  gtk_widget_destroy(window);
  g_object_unref(plug);
  return status;
}
