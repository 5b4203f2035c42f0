#pragma once
/* Icons by themed name or absolute file path, drawn from the default icon theme (with
 * "/usr/share/sonque/icons" added to its search path) with the "image-missing" picture as fallback;
 * SonqueIcons carries the library's six shared icons; and two window helpers.
 *
 * SonqueIcon properties (read-only): "name", "file-name", "gicon"; exactly one of the first two is set.
 * Everything here runs on the main thread and needs a display. */
#include <gtk/gtk.h>

#include "sonque-types.h"

G_BEGIN_DECLS

typedef struct _SonqueIcon SonqueIcon;
typedef struct _SonqueIconClass SonqueIconClass;

#define SONQUE_TYPE_ICON (sonque_icon_get_type())
#define SONQUE_ICON(obj) (G_TYPE_CHECK_INSTANCE_CAST((obj), SONQUE_TYPE_ICON, SonqueIcon))
#define SONQUE_IS_ICON(obj) (G_TYPE_CHECK_INSTANCE_TYPE((obj), SONQUE_TYPE_ICON))

struct _SonqueIcon {
  GObject parent_instance;
  gpointer priv;
};

struct _SonqueIconClass {
  GObjectClass parent_class;
};

SONQUE_API GType sonque_icon_get_type(void) G_GNUC_CONST;
/* An absolute path makes a file icon; anything else a themed icon of that name. */
SONQUE_API SonqueIcon* sonque_icon_new(const gchar* file_name);
SONQUE_API SonqueIcon* sonque_icon_construct(GType object_type, const gchar* file_name);
SONQUE_API const gchar* sonque_icon_get_name(SonqueIcon* self);
SONQUE_API const gchar* sonque_icon_get_file_name(SonqueIcon* self);
SONQUE_API GIcon* sonque_icon_get_gicon(SonqueIcon* self);
/* The theme shared by every icon (not owned). */
SONQUE_API GtkIconTheme* sonque_icon_get_theme(void);
/* A new image widget (not floating). */
SONQUE_API GtkWidget* sonque_icon_render_image(SonqueIcon* self, GtkIconSize size);
SONQUE_API GtkWidget* sonque_icon_render_image_at_size(SonqueIcon* self, gint pixel_size);
/* A new reference, or NULL. */
SONQUE_API GtkIconInfo* sonque_icon_get_icon_info(SonqueIcon* self, gint size);
/* The file of a file icon (a new reference), NULL for a themed icon. */
SONQUE_API GFile* sonque_icon_get_file(SonqueIcon* self);
/* The picture at that size (symbolic icons recoloured for `context` when given), the "image-missing"
 * picture when the theme lacks it, or NULL; never raises. */
SONQUE_API GdkPixbuf* sonque_icon_render_at_size(SonqueIcon* self, gint size, GtkStyleContext* context);
SONQUE_API GdkPixbuf* sonque_icon_render(SonqueIcon* self, GtkIconSize size, GtkStyleContext* context);

/* The six shared icons, made once (not owned by the caller). */
SONQUE_API SonqueIcon* sonque_icons_get_DEFAULT_ALBUM_ART(void);
SONQUE_API SonqueIcon* sonque_icons_get_DEFAULT_ALBUM_ART_2(void);
SONQUE_API SonqueIcon* sonque_icons_get_STARRED(void);
SONQUE_API SonqueIcon* sonque_icons_get_NOT_STARRED(void);
SONQUE_API SonqueIcon* sonque_icons_get_STARRED_SYMBOLIC(void);
SONQUE_API SonqueIcon* sonque_icons_get_NOT_STARRED_SYMBOLIC(void);
SONQUE_API void sonque_icons_init(void);
SONQUE_API GdkPixbuf* sonque_icons_render_icon(const gchar* icon_name, GtkIconSize size,
                                               GtkStyleContext* context);
SONQUE_API GtkWidget* sonque_icons_render_image(const gchar* icon_name, GtkIconSize size);

/* Sets the widget to fill both ways with those margins; returns it with a new reference. */
SONQUE_API GtkWidget* sonque_ui_wrap_alignment(GtkWidget* widget, gint top, gint right, gint bottom,
                                               gint left);
/* Every button press on the window starts moving it. */
SONQUE_API void sonque_ui_make_window_draggable(GtkWindow* window);

G_DEFINE_AUTOPTR_CLEANUP_FUNC(SonqueIcon, g_object_unref)

G_END_DECLS
