#pragma once
/* SonqueLibrary: the abstract base of every music library (the player's own and each device's).
 *
 * Back-ends subclass it and fill every slot; a slot left empty logs a critical naming the subclass and
 * answers NULL, 0 or FALSE. Every record, playlist or collection an operation returns is new to the
 * caller: a returned GPtrArray is a fresh array that holds a reference on each element (free function
 * g_object_unref, or g_free for URIs), and the caller releases it. Collections: GPtrArray of
 * SonqueMedia*, of URIs (gchar*) or of playlists; record identities travel as a GArray of gint64.
 *
 * Signals (run last, no return value): "file-operations-started", "file-operations-done",
 * "media-added", "media-updated", "media-removed", "media-imported" (each with a GPtrArray of records),
 * "search-finished", "playlist-added", "playlist-name-updated", "playlist-removed" (with a
 * SonqueStaticPlaylist), "smartplaylist-added", "smartplaylist-name-updated", "smartplaylist-removed"
 * (with a SonqueSmartPlaylist). Smart playlists follow "media-added", "media-updated" and
 * "media-removed", so a back-end emits them with the records concerned. */
#include <gio/gio.h>

#include "sonque-types.h"

G_BEGIN_DECLS

#define SONQUE_TYPE_LIBRARY (sonque_library_get_type())
#define SONQUE_LIBRARY(obj) (G_TYPE_CHECK_INSTANCE_CAST((obj), SONQUE_TYPE_LIBRARY, SonqueLibrary))
#define SONQUE_LIBRARY_CLASS(klass) \
  (G_TYPE_CHECK_CLASS_CAST((klass), SONQUE_TYPE_LIBRARY, SonqueLibraryClass))
#define SONQUE_IS_LIBRARY(obj) (G_TYPE_CHECK_INSTANCE_TYPE((obj), SONQUE_TYPE_LIBRARY))
#define SONQUE_IS_LIBRARY_CLASS(klass) (G_TYPE_CHECK_CLASS_TYPE((klass), SONQUE_TYPE_LIBRARY))
#define SONQUE_LIBRARY_GET_CLASS(obj) \
  (G_TYPE_INSTANCE_GET_CLASS((obj), SONQUE_TYPE_LIBRARY, SonqueLibraryClass))

struct _SonqueLibrary {
  GObject parent_instance;
  gpointer priv;
};

struct _SonqueLibraryClass {
  GObjectClass parent_class;
  void (*initialize_library)(SonqueLibrary* self);
  void (*add_files_to_library)(SonqueLibrary* self, GPtrArray* uris);
  GPtrArray* (*get_medias)(SonqueLibrary* self);
  GPtrArray* (*get_playlists)(SonqueLibrary* self);
  GPtrArray* (*get_smart_playlists)(SonqueLibrary* self);
  void (*search_medias)(SonqueLibrary* self, const gchar* search);
  GPtrArray* (*get_search_result)(SonqueLibrary* self);
  void (*add_media)(SonqueLibrary* self, SonqueMedia* s);
  void (*add_medias)(SonqueLibrary* self, GPtrArray* new_media);
  SonqueMedia* (*find_media)(SonqueLibrary* self, SonqueMedia* to_find);
  SonqueMedia* (*media_from_file)(SonqueLibrary* self, GFile* file);
  SonqueMedia* (*media_from_uri)(SonqueLibrary* self, const gchar* uri);
  SonqueMedia* (*media_from_id)(SonqueLibrary* self, gint64 id);
  GPtrArray* (*medias_from_uris)(SonqueLibrary* self, GPtrArray* uris);
  GPtrArray* (*medias_from_ids)(SonqueLibrary* self, GArray* ids);
  void (*update_media)(SonqueLibrary* self, SonqueMedia* s);
  void (*update_medias)(SonqueLibrary* self, GPtrArray* updates);
  void (*remove_media)(SonqueLibrary* self, SonqueMedia* s);
  void (*remove_medias)(SonqueLibrary* self, GPtrArray* to_remove);
  gboolean (*support_smart_playlists)(SonqueLibrary* self);
  void (*add_smart_playlist)(SonqueLibrary* self, SonqueSmartPlaylist* p);
  void (*remove_smart_playlist)(SonqueLibrary* self, SonqueSmartPlaylist* p);
  SonqueSmartPlaylist* (*smart_playlist_from_id)(SonqueLibrary* self, gint64 id);
  SonqueSmartPlaylist* (*smart_playlist_from_name)(SonqueLibrary* self, const gchar* name);
  gboolean (*support_playlists)(SonqueLibrary* self);
  void (*add_playlist)(SonqueLibrary* self, SonqueStaticPlaylist* p);
  void (*remove_playlist)(SonqueLibrary* self, SonqueStaticPlaylist* p);
  SonqueStaticPlaylist* (*playlist_from_id)(SonqueLibrary* self, gint64 id);
  SonqueStaticPlaylist* (*playlist_from_name)(SonqueLibrary* self, const gchar* name);
  gboolean (*start_file_operations)(SonqueLibrary* self, const gchar* message);
  gboolean (*doing_file_operations)(SonqueLibrary* self);
  void (*finish_file_operations)(SonqueLibrary* self);
};

SONQUE_API GType sonque_library_get_type(void) G_GNUC_CONST;
SONQUE_API SonqueLibrary* sonque_library_construct(GType object_type);

SONQUE_API void sonque_library_initialize_library(SonqueLibrary* self);
SONQUE_API void sonque_library_add_files_to_library(SonqueLibrary* self, GPtrArray* uris);
SONQUE_API GPtrArray* sonque_library_get_medias(SonqueLibrary* self);
SONQUE_API GPtrArray* sonque_library_get_playlists(SonqueLibrary* self);
SONQUE_API GPtrArray* sonque_library_get_smart_playlists(SonqueLibrary* self);
SONQUE_API void sonque_library_search_medias(SonqueLibrary* self, const gchar* search);
SONQUE_API GPtrArray* sonque_library_get_search_result(SonqueLibrary* self);
SONQUE_API void sonque_library_add_media(SonqueLibrary* self, SonqueMedia* s);
SONQUE_API void sonque_library_add_medias(SonqueLibrary* self, GPtrArray* new_media);
SONQUE_API SonqueMedia* sonque_library_find_media(SonqueLibrary* self, SonqueMedia* to_find);
SONQUE_API SonqueMedia* sonque_library_media_from_file(SonqueLibrary* self, GFile* file);
SONQUE_API SonqueMedia* sonque_library_media_from_uri(SonqueLibrary* self, const gchar* uri);
SONQUE_API SonqueMedia* sonque_library_media_from_id(SonqueLibrary* self, gint64 id);
SONQUE_API GPtrArray* sonque_library_medias_from_uris(SonqueLibrary* self, GPtrArray* uris);
SONQUE_API GPtrArray* sonque_library_medias_from_ids(SonqueLibrary* self, GArray* ids);
SONQUE_API void sonque_library_update_media(SonqueLibrary* self, SonqueMedia* s);
SONQUE_API void sonque_library_update_medias(SonqueLibrary* self, GPtrArray* updates);
SONQUE_API void sonque_library_remove_media(SonqueLibrary* self, SonqueMedia* s);
SONQUE_API void sonque_library_remove_medias(SonqueLibrary* self, GPtrArray* to_remove);
SONQUE_API gboolean sonque_library_support_smart_playlists(SonqueLibrary* self);
SONQUE_API void sonque_library_add_smart_playlist(SonqueLibrary* self, SonqueSmartPlaylist* p);
SONQUE_API void sonque_library_remove_smart_playlist(SonqueLibrary* self, SonqueSmartPlaylist* p);
SONQUE_API SonqueSmartPlaylist* sonque_library_smart_playlist_from_id(SonqueLibrary* self, gint64 id);
SONQUE_API SonqueSmartPlaylist* sonque_library_smart_playlist_from_name(SonqueLibrary* self,
                                                                        const gchar* name);
SONQUE_API gboolean sonque_library_support_playlists(SonqueLibrary* self);
SONQUE_API void sonque_library_add_playlist(SonqueLibrary* self, SonqueStaticPlaylist* p);
SONQUE_API void sonque_library_remove_playlist(SonqueLibrary* self, SonqueStaticPlaylist* p);
SONQUE_API SonqueStaticPlaylist* sonque_library_playlist_from_id(SonqueLibrary* self, gint64 id);
SONQUE_API SonqueStaticPlaylist* sonque_library_playlist_from_name(SonqueLibrary* self, const gchar* name);
SONQUE_API gboolean sonque_library_start_file_operations(SonqueLibrary* self, const gchar* message);
SONQUE_API gboolean sonque_library_doing_file_operations(SonqueLibrary* self);
SONQUE_API void sonque_library_finish_file_operations(SonqueLibrary* self);

/* The number of static playlists that are not read-only. */
SONQUE_API gint sonque_library_playlist_count_without_read_only(SonqueLibrary* self);
/* For each probe (in order): the rowid of the library's matching record goes to `found` (GArray of
 * gint64), else the probe itself, with a new reference, to `not_found` (which owns its elements). */
SONQUE_API void sonque_library_media_from_name(SonqueLibrary* self, GPtrArray* tests, GArray* found,
                                               GPtrArray* not_found);

G_DEFINE_AUTOPTR_CLEANUP_FUNC(SonqueLibrary, g_object_unref)

G_END_DECLS
