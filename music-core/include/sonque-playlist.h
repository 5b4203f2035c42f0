#pragma once
/* SonquePlaylist: the abstract base of every playlist, a named ordered queue of records.
 *
 * The queue may hold a record twice; membership compares records by identity.
 * sonque_playlist_get_medias returns a new array (a copy of the queue at the time of the call, with a
 * reference on each record) that the caller releases with g_ptr_array_unref; set_medias copies the
 * given array. Everything here runs on the main loop.
 *
 * Signals (run last, no return value): "request-play"; "media-added" and "media-removed" (a GPtrArray
 * holding exactly the records concerned); "updated" (the old name when the name changed, NULL when the
 * content changed); "cleared". */
#include <gio/gio.h>

#include "sonque-types.h"

G_BEGIN_DECLS

#define SONQUE_TYPE_PLAYLIST (sonque_playlist_get_type())
#define SONQUE_PLAYLIST(obj) (G_TYPE_CHECK_INSTANCE_CAST((obj), SONQUE_TYPE_PLAYLIST, SonquePlaylist))
#define SONQUE_PLAYLIST_CLASS(klass) \
  (G_TYPE_CHECK_CLASS_CAST((klass), SONQUE_TYPE_PLAYLIST, SonquePlaylistClass))
#define SONQUE_IS_PLAYLIST(obj) (G_TYPE_CHECK_INSTANCE_TYPE((obj), SONQUE_TYPE_PLAYLIST))
#define SONQUE_IS_PLAYLIST_CLASS(klass) (G_TYPE_CHECK_CLASS_TYPE((klass), SONQUE_TYPE_PLAYLIST))
#define SONQUE_PLAYLIST_GET_CLASS(obj) \
  (G_TYPE_INSTANCE_GET_CLASS((obj), SONQUE_TYPE_PLAYLIST, SonquePlaylistClass))

struct _SonquePlaylist {
  GObject parent_instance;
  SonquePlaylistPrivate* priv;
  /* The sidebar icon; each kind sets it when constructed. The playlist holds a reference. */
  GIcon* icon;
};

struct _SonquePlaylistClass {
  GObjectClass parent_class;
  void (*add_media)(SonquePlaylist* self, SonqueMedia* m);
  void (*add_medias)(SonquePlaylist* self, GPtrArray* to_add);
  void (*remove_media)(SonquePlaylist* self, SonqueMedia* m);
  void (*remove_medias)(SonquePlaylist* self, GPtrArray* to_remove);
  void (*clear)(SonquePlaylist* self);
  GPtrArray* (*get_medias)(SonquePlaylist* self);
  void (*set_medias)(SonquePlaylist* self, GPtrArray* value);
  const gchar* (*get_name)(SonquePlaylist* self);
  void (*set_name)(SonquePlaylist* self, const gchar* value);
};

SONQUE_API GType sonque_playlist_get_type(void) G_GNUC_CONST;
SONQUE_API SonquePlaylist* sonque_playlist_construct(GType object_type);

SONQUE_API void sonque_playlist_add_media(SonquePlaylist* self, SonqueMedia* m);
SONQUE_API void sonque_playlist_add_medias(SonquePlaylist* self, GPtrArray* to_add);
SONQUE_API void sonque_playlist_remove_media(SonquePlaylist* self, SonqueMedia* m);
SONQUE_API void sonque_playlist_remove_medias(SonquePlaylist* self, GPtrArray* to_remove);
SONQUE_API void sonque_playlist_clear(SonquePlaylist* self);
SONQUE_API GPtrArray* sonque_playlist_get_medias(SonquePlaylist* self);
SONQUE_API void sonque_playlist_set_medias(SonquePlaylist* self, GPtrArray* value);
SONQUE_API gboolean sonque_playlist_is_empty(SonquePlaylist* self);
SONQUE_API gint64 sonque_playlist_get_rowid(SonquePlaylist* self);
SONQUE_API void sonque_playlist_set_rowid(SonquePlaylist* self, gint64 value);
SONQUE_API const gchar* sonque_playlist_get_name(SonquePlaylist* self);
SONQUE_API void sonque_playlist_set_name(SonquePlaylist* self, const gchar* value);

G_DEFINE_AUTOPTR_CLEANUP_FUNC(SonquePlaylist, g_object_unref)

G_END_DECLS
