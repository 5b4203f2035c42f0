#pragma once
/* SonqueAlbum: the tracks that share an album name and album artist, and the album's cover.
 *
 * The cover is kept in "album-art" inside the library's cache folder, under the album's hash key in
 * decimal, so every album object for the same name and artist finds it. Saving a cover runs on a
 * worker thread of its own and sets "cover-icon" on the caller's main loop when done; the cover picture
 * is loaded asynchronously at the requested scale and kept in memory until "cover-icon" changes.
 *
 * Properties: "name", "artist", "n-discs", "year", "cover-icon", and the read-only "n-media" and
 * "is-empty". Signal "cover-rendered" (run last): a cover picture finished loading. */
#include <gdk-pixbuf/gdk-pixbuf.h>
#include <gio/gio.h>

#include "sonque-types.h"

G_BEGIN_DECLS

#define SONQUE_TYPE_ALBUM (sonque_album_get_type())
#define SONQUE_ALBUM(obj) (G_TYPE_CHECK_INSTANCE_CAST((obj), SONQUE_TYPE_ALBUM, SonqueAlbum))
#define SONQUE_IS_ALBUM(obj) (G_TYPE_CHECK_INSTANCE_TYPE((obj), SONQUE_TYPE_ALBUM))

struct _SonqueAlbum {
  GObject parent_instance;
  gpointer priv;
};

struct _SonqueAlbumClass {
  GObjectClass parent_class;
};

SONQUE_API GType sonque_album_get_type(void) G_GNUC_CONST;

SONQUE_API SonqueAlbum* sonque_album_new(const gchar* name, const gchar* artist);
SONQUE_API SonqueAlbum* sonque_album_construct(GType object_type, const gchar* name, const gchar* artist);
/* The record's album, album artist (its artist when that is blank) and year. */
SONQUE_API SonqueAlbum* sonque_album_new_from_media(SonqueMedia* media);
SONQUE_API SonqueAlbum* sonque_album_construct_from_media(GType object_type, SonqueMedia* media);

SONQUE_API const gchar* sonque_album_get_name(SonqueAlbum* self);
SONQUE_API void sonque_album_set_name(SonqueAlbum* self, const gchar* value);
SONQUE_API const gchar* sonque_album_get_artist(SonqueAlbum* self);
SONQUE_API void sonque_album_set_artist(SonqueAlbum* self, const gchar* value);
SONQUE_API guint sonque_album_get_n_discs(SonqueAlbum* self);
SONQUE_API void sonque_album_set_n_discs(SonqueAlbum* self, guint value);
SONQUE_API guint sonque_album_get_year(SonqueAlbum* self);
SONQUE_API void sonque_album_set_year(SonqueAlbum* self, guint value);
/* The album's own reference, or NULL. */
SONQUE_API GIcon* sonque_album_get_cover_icon(SonqueAlbum* self);
SONQUE_API void sonque_album_set_cover_icon(SonqueAlbum* self, GIcon* value);
SONQUE_API guint sonque_album_get_n_media(SonqueAlbum* self);
SONQUE_API gboolean sonque_album_get_is_empty(SonqueAlbum* self);
/* New strings; the translated "Unknown" for an empty text. */
SONQUE_API gchar* sonque_album_get_display_name(SonqueAlbum* self);
SONQUE_API gchar* sonque_album_get_display_artist(SonqueAlbum* self);

SONQUE_API gboolean sonque_album_contains(SonqueAlbum* self, SonqueMedia* media);
SONQUE_API void sonque_album_add_media(SonqueAlbum* self, SonqueMedia* media);
SONQUE_API void sonque_album_remove_media(SonqueAlbum* self, SonqueMedia* media);
SONQUE_API guint sonque_album_get_hashkey(SonqueAlbum* self);
SONQUE_API gboolean sonque_album_is_compatible(SonqueAlbum* self, SonqueMedia* media);
/* Every record of the album (1 <= n_disc <= n-discs is only checked): a new array of new references. */
SONQUE_API GPtrArray* sonque_album_get_media(SonqueAlbum* self, guint n_disc);

/* The cached cover file when it exists (a new reference), else NULL. Creates the cache folder. */
SONQUE_API GFile* sonque_album_get_cached_cover_file(SonqueAlbum* self);
/* Copies the file onto the cover, replacing an older one, in the background. */
SONQUE_API void sonque_album_save_cover_file(SonqueAlbum* self, GFile* file);
/* Writes the picture as JPEG to the cover in the background; an existing cover is kept. */
SONQUE_API void sonque_album_save_cover_pixbuf(SonqueAlbum* self, GdkPixbuf* pixbuf);
/* The cover picture loaded for `scale` (a new reference) when it is in memory; otherwise starts loading
 * it and returns the picture in memory for another scale, or NULL. "cover-rendered" follows the load. */
SONQUE_API GdkPixbuf* sonque_album_get_cached_cover_pixbuf(SonqueAlbum* self, gint scale);

G_DEFINE_AUTOPTR_CLEANUP_FUNC(SonqueAlbum, g_object_unref)

G_END_DECLS
