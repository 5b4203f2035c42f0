/*
 * Declares a playlist type that adds three switches (read-only, show-badge, allow-duplicate) to
 * the base playlist. Everything else is reached through the parent: a cast with SONQUE_PLAYLIST
 * gives access to the sonque_playlist_ calls, and abi-test.c passes an empty one that way to the
 * M3U writer.
 */
#pragma once
/* SonqueStaticPlaylist: a playlist whose content the user manages by hand. */
#include "sonque-playlist.h"

G_BEGIN_DECLS

#define SONQUE_TYPE_STATIC_PLAYLIST (sonque_static_playlist_get_type())
#define SONQUE_STATIC_PLAYLIST(obj) \
  (G_TYPE_CHECK_INSTANCE_CAST((obj), SONQUE_TYPE_STATIC_PLAYLIST, SonqueStaticPlaylist))
#define SONQUE_STATIC_PLAYLIST_CLASS(klass) \
  (G_TYPE_CHECK_CLASS_CAST((klass), SONQUE_TYPE_STATIC_PLAYLIST, SonqueStaticPlaylistClass))
#define SONQUE_IS_STATIC_PLAYLIST(obj) (G_TYPE_CHECK_INSTANCE_TYPE((obj), SONQUE_TYPE_STATIC_PLAYLIST))
#define SONQUE_IS_STATIC_PLAYLIST_CLASS(klass) (G_TYPE_CHECK_CLASS_TYPE((klass), SONQUE_TYPE_STATIC_PLAYLIST))
#define SONQUE_STATIC_PLAYLIST_GET_CLASS(obj) \
  (G_TYPE_INSTANCE_GET_CLASS((obj), SONQUE_TYPE_STATIC_PLAYLIST, SonqueStaticPlaylistClass))

struct _SonqueStaticPlaylist {
  /* The parent is embedded by value, so its complete structure is needed here; that is why
     sonque-playlist.h is included and the forward declaration in sonque-types.h is not enough. */
  SonquePlaylist parent_instance;
  SonqueStaticPlaylistPrivate* priv;
};

struct _SonqueStaticPlaylistClass {
  /* No slots are added, so the class has the same layout as SonquePlaylistClass. */
  SonquePlaylistClass parent_class;
};

SONQUE_API GType sonque_static_playlist_get_type(void) G_GNUC_CONST;
SONQUE_API SonqueStaticPlaylist* sonque_static_playlist_new(void);
SONQUE_API SonqueStaticPlaylist* sonque_static_playlist_construct(GType object_type);
/* Sets rowid, then name (which emits "updated" with the old, empty name). */
SONQUE_API SonqueStaticPlaylist* sonque_static_playlist_new_with_info(gint rowid, const gchar* name);
/* The form for subclasses: object_type must be this type or one derived from it. */
SONQUE_API SonqueStaticPlaylist* sonque_static_playlist_construct_with_info(GType object_type, gint rowid,
                                                                            const gchar* name);

SONQUE_API gboolean sonque_static_playlist_get_read_only(SonqueStaticPlaylist* self);
SONQUE_API void sonque_static_playlist_set_read_only(SonqueStaticPlaylist* self, gboolean value);
SONQUE_API gboolean sonque_static_playlist_get_show_badge(SonqueStaticPlaylist* self);
SONQUE_API void sonque_static_playlist_set_show_badge(SonqueStaticPlaylist* self, gboolean value);
SONQUE_API gboolean sonque_static_playlist_get_allow_duplicate(SonqueStaticPlaylist* self);
SONQUE_API void sonque_static_playlist_set_allow_duplicate(SonqueStaticPlaylist* self, gboolean value);

G_DEFINE_AUTOPTR_CLEANUP_FUNC(SonqueStaticPlaylist, g_object_unref)

G_END_DECLS
