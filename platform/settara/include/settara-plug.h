#pragma once
/* The settings host's plug base class. A plug module exports
 *   SettaraPlug* get_plug (GModule* module);
 * which returns a new plug that the host keeps. The host asks the plug for its top widget, tells it
 * when its page is shown and hidden, and searches it; every subclass overrides all six slots. */
#include <gio/gio.h>
#include <gmodule.h>
#include <gtk/gtk.h>

G_BEGIN_DECLS

#define SETTARA_TYPE_PLUG (settara_plug_get_type())
G_DECLARE_DERIVABLE_TYPE(SettaraPlug, settara_plug, SETTARA, PLUG, GObject)

struct _SettaraPlugClass {
  GObjectClass parent_class;

  /* The plug's top widget, a new reference; the same widget on every call. */
  GtkWidget* (*get_widget)(SettaraPlug* self);
  /* The plug's page became visible, or stopped being visible. */
  void (*shown)(SettaraPlug* self);
  void (*hidden)(SettaraPlug* self);
  /* Finds the plug's places that match `search`: a map from shown text to location, sorted by
   * text (a GTree of strings), which the caller owns. */
  void (*search)(SettaraPlug* self, const gchar* search, GAsyncReadyCallback callback, gpointer user_data);
  GTree* (*search_finish)(SettaraPlug* self, GAsyncResult* result, GError** error);
  /* The user chose a search result: the plug opens `location`. */
  void (*search_callback)(SettaraPlug* self, const gchar* location);

  gpointer padding[8];
};

/* Where the host files a plug. */
typedef enum {
  SETTARA_PLUG_CATEGORY_PERSONAL = 0,
  SETTARA_PLUG_CATEGORY_HARDWARE = 1,
  SETTARA_PLUG_CATEGORY_NETWORK = 2,
  SETTARA_PLUG_CATEGORY_SYSTEM = 3,
} SettaraPlugCategory;

/* The signature of a module's entry. */
typedef SettaraPlug* (*SettaraPlugEntry)(GModule* module);

GtkWidget* settara_plug_get_widget(SettaraPlug* self);
void settara_plug_shown(SettaraPlug* self);
void settara_plug_hidden(SettaraPlug* self);
void settara_plug_search(SettaraPlug* self, const gchar* search, GAsyncReadyCallback callback,
                         gpointer user_data);
GTree* settara_plug_search_finish(SettaraPlug* self, GAsyncResult* result, GError** error);
void settara_plug_search_callback(SettaraPlug* self, const gchar* location);

/* The construction properties, owned by the plug. */
gint settara_plug_get_category(SettaraPlug* self);
const gchar* settara_plug_get_code_name(SettaraPlug* self);
const gchar* settara_plug_get_display_name(SettaraPlug* self);
const gchar* settara_plug_get_description(SettaraPlug* self);
const gchar* settara_plug_get_icon(SettaraPlug* self);

/* A new, empty search result: strings to strings, sorted by key. */
GTree* settara_search_result_new(void);

G_END_DECLS
