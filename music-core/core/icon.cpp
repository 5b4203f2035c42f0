// Icons from the theme (or a file) with the missing-image fallback, the shared icons, window helpers.
#include "sonque-icon.h"

#include "boundary.h"

namespace {

struct IconPrivate {
  gchar* name;
  gchar* file_name;
  GIcon* gicon;
};

IconPrivate* priv_of(SonqueIcon* self) { return static_cast<IconPrivate*>(self->priv); }

enum { PROP_0, PROP_NAME, PROP_FILE_NAME, PROP_GICON, N_PROPS };
GParamSpec* icon_props[N_PROPS];

const char* label_of(SonqueIcon* self) {
  return priv_of(self)->file_name ? priv_of(self)->file_name : priv_of(self)->name;
}

}  // namespace

G_DEFINE_TYPE(SonqueIcon, sonque_icon, G_TYPE_OBJECT)

SonqueIcon* sonque_icon_construct(GType object_type, const gchar* file_name) {
  g_return_val_if_fail(file_name != NULL, nullptr);
  auto* self = static_cast<SonqueIcon*>(g_object_new(object_type, nullptr));
  auto* p = priv_of(self);
  if (g_path_is_absolute(file_name)) {
    p->file_name = g_strdup(file_name);
    GFile* file = g_file_new_for_path(file_name);
    p->gicon = g_file_icon_new(file);
    g_object_unref(file);
  } else {
    p->name = g_strdup(file_name);
    p->gicon = g_themed_icon_new(file_name);
  }
  return self;
}
SonqueIcon* sonque_icon_new(const gchar* file_name) {
  return sonque_icon_construct(SONQUE_TYPE_ICON, file_name);
}

const gchar* sonque_icon_get_name(SonqueIcon* self) {
  g_return_val_if_fail(self != NULL, nullptr);
  return priv_of(self)->name;
}
const gchar* sonque_icon_get_file_name(SonqueIcon* self) {
  g_return_val_if_fail(self != NULL, nullptr);
  return priv_of(self)->file_name;
}
GIcon* sonque_icon_get_gicon(SonqueIcon* self) {
  g_return_val_if_fail(self != NULL, nullptr);
  return priv_of(self)->gicon;
}

GtkIconTheme* sonque_icon_get_theme(void) {
  static GtkIconTheme* theme = nullptr;
  if (!theme) {
    theme = gtk_icon_theme_get_default();
    gtk_icon_theme_append_search_path(theme, "/usr/share/sonque/icons");
  }
  return theme;
}

GtkWidget* sonque_icon_render_image(SonqueIcon* self, GtkIconSize size) {
  g_return_val_if_fail(self != NULL, nullptr);
  auto* p = priv_of(self);
  GtkWidget* image =
      p->name ? gtk_image_new_from_icon_name(p->name, size) : gtk_image_new_from_gicon(p->gicon, size);
  return GTK_WIDGET(g_object_ref_sink(image));
}

GtkWidget* sonque_icon_render_image_at_size(SonqueIcon* self, gint pixel_size) {
  g_return_val_if_fail(self != NULL, nullptr);
  GtkWidget* image = sonque_icon_render_image(self, GTK_ICON_SIZE_MENU);
  gtk_image_set_pixel_size(GTK_IMAGE(image), pixel_size);
  return image;
}

GtkIconInfo* sonque_icon_get_icon_info(SonqueIcon* self, gint size) {
  g_return_val_if_fail(self != NULL, nullptr);
  return gtk_icon_theme_lookup_by_gicon(sonque_icon_get_theme(), priv_of(self)->gicon, size,
                                        GTK_ICON_LOOKUP_USE_BUILTIN);
}

GFile* sonque_icon_get_file(SonqueIcon* self) {
  g_return_val_if_fail(self != NULL, nullptr);
  GIcon* icon = priv_of(self)->gicon;
  return G_IS_FILE_ICON(icon) ? G_FILE(g_object_ref(g_file_icon_get_file(G_FILE_ICON(icon)))) : nullptr;
}

static GdkPixbuf* load(SonqueIcon* self, GtkIconInfo* info, GtkStyleContext* context) {
  GError* error = nullptr;
  GdkPixbuf* pixbuf = context ? gtk_icon_info_load_symbolic_for_context(info, context, nullptr, &error)
                              : gtk_icon_info_load_icon(info, &error);
  if (!pixbuf) {
    HLOG_WARNING("Could not load icon [%s]: %s", label_of(self), error->message);
    g_error_free(error);
  }
  return pixbuf;
}

GdkPixbuf* sonque_icon_render_at_size(SonqueIcon* self, gint size, GtkStyleContext* context) {
  g_return_val_if_fail(self != NULL, nullptr);
  return Sonque::guarded<GdkPixbuf*>("sonque_icon_render_at_size", nullptr, [&]() -> GdkPixbuf* {
    GtkIconInfo* info = sonque_icon_get_icon_info(self, size);
    if (info) {
      GdkPixbuf* pixbuf = load(self, info, context);
      g_object_unref(info);
      return pixbuf;
    }
    HLOG_WARNING("Icon not found: %s", label_of(self));
    GError* error = nullptr;
    GdkPixbuf* missing = gtk_icon_theme_load_icon(sonque_icon_get_theme(), "image-missing", size,
                                                  GTK_ICON_LOOKUP_GENERIC_FALLBACK, &error);
    if (!missing) {
      HLOG_WARNING("Could not load icon [%s]: %s", label_of(self), error->message);
      g_error_free(error);
    }
    return missing;
  });
}

GdkPixbuf* sonque_icon_render(SonqueIcon* self, GtkIconSize size, GtkStyleContext* context) {
  g_return_val_if_fail(self != NULL, nullptr);
  gint width = 0, height = 0;
  gtk_icon_size_lookup(size, &width, &height);
  return sonque_icon_render_at_size(self, MAX(width, height), context);
}

static void sonque_icon_get_property(GObject* object, guint id, GValue* value, GParamSpec* pspec) {
  auto* p = priv_of(SONQUE_ICON(object));
  switch (id) {
    case PROP_NAME:
      g_value_set_string(value, p->name);
      break;
    case PROP_FILE_NAME:
      g_value_set_string(value, p->file_name);
      break;
    case PROP_GICON:
      g_value_set_object(value, p->gicon);
      break;
    default:
      G_OBJECT_WARN_INVALID_PROPERTY_ID(object, id, pspec);
  }
}

static void sonque_icon_finalize(GObject* object) {
  auto* p = priv_of(SONQUE_ICON(object));
  g_free(p->name);
  g_free(p->file_name);
  if (p->gicon) g_object_unref(p->gicon);
  delete p;
  G_OBJECT_CLASS(sonque_icon_parent_class)->finalize(object);
}

static void sonque_icon_init(SonqueIcon* self) { self->priv = new IconPrivate{}; }

static void sonque_icon_class_init(SonqueIconClass* klass) {
  auto* object_class = G_OBJECT_CLASS(klass);
  object_class->get_property = sonque_icon_get_property;
  object_class->finalize = sonque_icon_finalize;
  const auto ro = static_cast<GParamFlags>(G_PARAM_READABLE | G_PARAM_STATIC_STRINGS);
  icon_props[PROP_NAME] = g_param_spec_string("name", "name", "name", nullptr, ro);
  icon_props[PROP_FILE_NAME] = g_param_spec_string("file-name", "file-name", "file-name", nullptr, ro);
  icon_props[PROP_GICON] = g_param_spec_object("gicon", "gicon", "gicon", G_TYPE_ICON, ro);
  g_object_class_install_properties(object_class, N_PROPS, icon_props);
}

// ---- the shared icons ----

namespace {
enum SharedIcon {
  DEFAULT_ALBUM_ART,
  DEFAULT_ALBUM_ART_2,
  STARRED,
  NOT_STARRED,
  STARRED_SYMBOLIC,
  NOT_STARRED_SYMBOLIC
};
SonqueIcon* shared(SharedIcon which) {
  static SonqueIcon* icons[6] = {};
  static gsize made = 0;
  if (g_once_init_enter(&made)) {
    const char* names[] = {"albumart",    "albumart_2",       "starred",
                           "non-starred", "starred-symbolic", "non-starred-symbolic"};
    for (int i = 0; i < 6; ++i) icons[i] = sonque_icon_new(names[i]);
    g_once_init_leave(&made, 1);
  }
  return icons[which];
}
}  // namespace

SonqueIcon* sonque_icons_get_DEFAULT_ALBUM_ART(void) { return shared(DEFAULT_ALBUM_ART); }
SonqueIcon* sonque_icons_get_DEFAULT_ALBUM_ART_2(void) { return shared(DEFAULT_ALBUM_ART_2); }
SonqueIcon* sonque_icons_get_STARRED(void) { return shared(STARRED); }
SonqueIcon* sonque_icons_get_NOT_STARRED(void) { return shared(NOT_STARRED); }
SonqueIcon* sonque_icons_get_STARRED_SYMBOLIC(void) { return shared(STARRED_SYMBOLIC); }
SonqueIcon* sonque_icons_get_NOT_STARRED_SYMBOLIC(void) { return shared(NOT_STARRED_SYMBOLIC); }
void sonque_icons_init(void) { shared(DEFAULT_ALBUM_ART); }

GdkPixbuf* sonque_icons_render_icon(const gchar* icon_name, GtkIconSize size, GtkStyleContext* context) {
  g_return_val_if_fail(icon_name != NULL, nullptr);
  SonqueIcon* icon = sonque_icon_new(icon_name);
  GdkPixbuf* pixbuf = sonque_icon_render(icon, size, context);
  g_object_unref(icon);
  return pixbuf;
}

GtkWidget* sonque_icons_render_image(const gchar* icon_name, GtkIconSize size) {
  g_return_val_if_fail(icon_name != NULL, nullptr);
  SonqueIcon* icon = sonque_icon_new(icon_name);
  GtkWidget* image = sonque_icon_render_image(icon, size);
  g_object_unref(icon);
  return image;
}

// ---- window helpers ----

GtkWidget* sonque_ui_wrap_alignment(GtkWidget* widget, gint top, gint right, gint bottom, gint left) {
  g_return_val_if_fail(widget != NULL, nullptr);
  gtk_widget_set_valign(widget, GTK_ALIGN_FILL);
  gtk_widget_set_halign(widget, GTK_ALIGN_FILL);
  gtk_widget_set_margin_top(widget, top);
  gtk_widget_set_margin_end(widget, right);
  gtk_widget_set_margin_bottom(widget, bottom);
  gtk_widget_set_margin_start(widget, left);
  return GTK_WIDGET(g_object_ref(widget));
}

static gboolean start_move(GtkWidget* window, GdkEventButton* event, gpointer) {
  gtk_window_begin_move_drag(GTK_WINDOW(window), static_cast<gint>(event->button),
                             static_cast<gint>(event->x_root), static_cast<gint>(event->y_root), event->time);
  return TRUE;
}

void sonque_ui_make_window_draggable(GtkWindow* window) {
  g_return_if_fail(window != NULL);
  gtk_widget_add_events(GTK_WIDGET(window), GDK_BUTTON_PRESS_MASK | GDK_POINTER_MOTION_MASK);
  g_signal_connect(window, "button-press-event", G_CALLBACK(start_move), nullptr);
}
