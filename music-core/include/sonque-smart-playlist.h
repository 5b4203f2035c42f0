#pragma once
/* SonqueSmartPlaylist: a playlist computed from the records of one library by a rule (a set of
 * queries, all or any of which must match, and an optional cap on the number of members).
 *
 * The playlist follows its library: records the library adds or updates are evaluated again on a
 * worker thread, records it removes leave at once. Each pass works on a copy of the fields the rule
 * reads, taken on the main loop, and changes the membership on the main loop; a pass whose rule was
 * changed meanwhile is run again under the new rule before anything of it is applied. Bursts of
 * library changes are gathered into one pass. A pass ends with "media-added" then "media-removed".
 * Setting the conditional, the limit or the limit amount starts no pass: call analyse_all. */
#include "sonque-playlist.h"
#include "sonque-smart-query.h"

G_BEGIN_DECLS

typedef enum {
  SONQUE_SMART_PLAYLIST_CONDITIONAL_TYPE_ANY = 0,
  SONQUE_SMART_PLAYLIST_CONDITIONAL_TYPE_ALL = 1
} SonqueSmartPlaylistConditionalType;

#define SONQUE_SMART_PLAYLIST_TYPE_CONDITIONAL_TYPE (sonque_smart_playlist_conditional_type_get_type())
SONQUE_API GType sonque_smart_playlist_conditional_type_get_type(void) G_GNUC_CONST;

#define SONQUE_TYPE_SMART_PLAYLIST (sonque_smart_playlist_get_type())
#define SONQUE_SMART_PLAYLIST(obj) \
  (G_TYPE_CHECK_INSTANCE_CAST((obj), SONQUE_TYPE_SMART_PLAYLIST, SonqueSmartPlaylist))
#define SONQUE_SMART_PLAYLIST_CLASS(klass) \
  (G_TYPE_CHECK_CLASS_CAST((klass), SONQUE_TYPE_SMART_PLAYLIST, SonqueSmartPlaylistClass))
#define SONQUE_IS_SMART_PLAYLIST(obj) (G_TYPE_CHECK_INSTANCE_TYPE((obj), SONQUE_TYPE_SMART_PLAYLIST))
#define SONQUE_IS_SMART_PLAYLIST_CLASS(klass) (G_TYPE_CHECK_CLASS_TYPE((klass), SONQUE_TYPE_SMART_PLAYLIST))
#define SONQUE_SMART_PLAYLIST_GET_CLASS(obj) \
  (G_TYPE_INSTANCE_GET_CLASS((obj), SONQUE_TYPE_SMART_PLAYLIST, SonqueSmartPlaylistClass))

struct _SonqueSmartPlaylist {
  SonquePlaylist parent_instance;
  SonqueSmartPlaylistPrivate* priv;
};

struct _SonqueSmartPlaylistClass {
  SonquePlaylistClass parent_class;
  void (*analyse_all)(SonqueSmartPlaylist* self);
  void (*clear_queries)(SonqueSmartPlaylist* self);
  GPtrArray* (*get_queries)(SonqueSmartPlaylist* self);
  void (*add_query)(SonqueSmartPlaylist* self, SonqueSmartQuery* s);
  void (*add_queries)(SonqueSmartPlaylist* self, GPtrArray* queries);
  SonqueSmartPlaylistConditionalType (*get_conditional)(SonqueSmartPlaylist* self);
  void (*set_conditional)(SonqueSmartPlaylist* self, SonqueSmartPlaylistConditionalType value);
  gboolean (*get_limit)(SonqueSmartPlaylist* self);
  void (*set_limit)(SonqueSmartPlaylist* self, gboolean value);
  guint (*get_limit_amount)(SonqueSmartPlaylist* self);
  void (*set_limit_amount)(SonqueSmartPlaylist* self, guint value);
};

SONQUE_API GType sonque_smart_playlist_get_type(void) G_GNUC_CONST;
/* The playlist holds `library` for its whole life and follows its change signals. */
SONQUE_API SonqueSmartPlaylist* sonque_smart_playlist_new(SonqueLibrary* library);
SONQUE_API SonqueSmartPlaylist* sonque_smart_playlist_construct(GType object_type, SonqueLibrary* library);

/* Starts a pass over every record of the library. */
SONQUE_API void sonque_smart_playlist_analyse_all(SonqueSmartPlaylist* self);
/* Empties the rule; the members stay until the next pass. */
SONQUE_API void sonque_smart_playlist_clear_queries(SonqueSmartPlaylist* self);
/* The playlist's own array of its queries (read-only, valid as long as the playlist, follows later
 * changes of the rule). */
SONQUE_API GPtrArray* sonque_smart_playlist_get_queries(SonqueSmartPlaylist* self);
/* The query joins the rule, a pass over all records starts and "updated" is emitted at once. */
SONQUE_API void sonque_smart_playlist_add_query(SonqueSmartPlaylist* self, SonqueSmartQuery* s);
SONQUE_API void sonque_smart_playlist_add_queries(SonqueSmartPlaylist* self, GPtrArray* queries);
SONQUE_API SonqueSmartPlaylistConditionalType
sonque_smart_playlist_get_conditional(SonqueSmartPlaylist* self);
SONQUE_API void sonque_smart_playlist_set_conditional(SonqueSmartPlaylist* self,
                                                      SonqueSmartPlaylistConditionalType value);
SONQUE_API gboolean sonque_smart_playlist_get_limit(SonqueSmartPlaylist* self);
SONQUE_API void sonque_smart_playlist_set_limit(SonqueSmartPlaylist* self, gboolean value);
SONQUE_API guint sonque_smart_playlist_get_limit_amount(SonqueSmartPlaylist* self);
SONQUE_API void sonque_smart_playlist_set_limit_amount(SonqueSmartPlaylist* self, guint value);
SONQUE_API gint sonque_smart_playlist_get_query_count(SonqueSmartPlaylist* self);
SONQUE_API void sonque_smart_playlist_set_query_count(SonqueSmartPlaylist* self, gint value);

/* Whether the record satisfies the query. Safe on any thread while neither is being changed. */
SONQUE_API gboolean sonque_smart_playlist_media_matches_query(SonqueSmartQuery* q, SonqueMedia* s);

G_DEFINE_AUTOPTR_CLEANUP_FUNC(SonqueSmartPlaylist, g_object_unref)

G_END_DECLS
