#pragma once
/* Two widgets for the player's windows.
 *
 * SonqueWidgetsAlbumImage: a GtkImage that shows the icon of its "gicon" property as a 128-pixel album
 * card (border, shadows, focus accent); it follows changes of the icon and of the scale factor.
 * SonqueSettingsWindowNoteBook_Page: one page of a settings window, a grid on which sections and
 * labelled options are stacked row by row (the row counter is passed in and out). */
#include <gtk/gtk.h>

#include "sonque-types.h"

G_BEGIN_DECLS

typedef struct _SonqueWidgetsAlbumImage SonqueWidgetsAlbumImage;
typedef struct _SonqueWidgetsAlbumImageClass SonqueWidgetsAlbumImageClass;
typedef struct _SonqueWidgetsAlbumImagePrivate SonqueWidgetsAlbumImagePrivate;

#define SONQUE_WIDGETS_TYPE_ALBUM_IMAGE (sonque_widgets_album_image_get_type())
#define SONQUE_WIDGETS_ALBUM_IMAGE(obj) \
  (G_TYPE_CHECK_INSTANCE_CAST((obj), SONQUE_WIDGETS_TYPE_ALBUM_IMAGE, SonqueWidgetsAlbumImage))
#define SONQUE_WIDGETS_IS_ALBUM_IMAGE(obj) \
  (G_TYPE_CHECK_INSTANCE_TYPE((obj), SONQUE_WIDGETS_TYPE_ALBUM_IMAGE))

struct _SonqueWidgetsAlbumImage {
  GtkImage parent_instance;
  SonqueWidgetsAlbumImagePrivate* priv;
};
struct _SonqueWidgetsAlbumImageClass {
  GtkImageClass parent_class;
};

SONQUE_API GType sonque_widgets_album_image_get_type(void) G_GNUC_CONST;
SONQUE_API SonqueWidgetsAlbumImage* sonque_widgets_album_image_new(void);
SONQUE_API SonqueWidgetsAlbumImage* sonque_widgets_album_image_construct(GType object_type);
/* Adds the album style sheet to the widget's style context (priority 600). */
SONQUE_API void sonque_widgets_album_image_apply_album_style(GtkWidget* widget);

typedef struct _SonqueSettingsWindowNoteBook_Page SonqueSettingsWindowNoteBook_Page;
typedef struct _SonqueSettingsWindowNoteBook_PageClass SonqueSettingsWindowNoteBook_PageClass;
typedef struct _SonqueSettingsWindowNoteBook_PagePrivate SonqueSettingsWindowNoteBook_PagePrivate;

#define SONQUE_SETTINGS_WINDOW_TYPE_NOTE_BOOK_PAGE (sonque_settings_window_note_book_page_get_type())
#define SONQUE_SETTINGS_WINDOW_NOTE_BOOK_PAGE(obj)                               \
  (G_TYPE_CHECK_INSTANCE_CAST((obj), SONQUE_SETTINGS_WINDOW_TYPE_NOTE_BOOK_PAGE, \
                              SonqueSettingsWindowNoteBook_Page))

struct _SonqueSettingsWindowNoteBook_Page {
  GtkGrid parent_instance;
  SonqueSettingsWindowNoteBook_PagePrivate* priv;
};
struct _SonqueSettingsWindowNoteBook_PageClass {
  GtkGridClass parent_class;
};

SONQUE_API GType sonque_settings_window_note_book_page_get_type(void) G_GNUC_CONST;
SONQUE_API SonqueSettingsWindowNoteBook_Page* sonque_settings_window_note_book_page_new(const gchar* name);
SONQUE_API SonqueSettingsWindowNoteBook_Page* sonque_settings_window_note_book_page_construct(
    GType object_type, const gchar* name);
/* The page's own string (not to be freed). */
SONQUE_API const gchar* sonque_settings_window_note_book_page_get_name(
    SonqueSettingsWindowNoteBook_Page* self);
SONQUE_API void sonque_settings_window_note_book_page_add_section(SonqueSettingsWindowNoteBook_Page* self,
                                                                  GtkLabel* name, gint* row);
SONQUE_API void sonque_settings_window_note_book_page_add_option(SonqueSettingsWindowNoteBook_Page* self,
                                                                 GtkLabel* label, GtkWidget* switcher,
                                                                 gint* row);
SONQUE_API void sonque_settings_window_note_book_page_add_full_option(SonqueSettingsWindowNoteBook_Page* self,
                                                                      GtkWidget* big_widget, gint* row);

G_END_DECLS
