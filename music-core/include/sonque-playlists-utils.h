#pragma once
/* Playlist files: m3u and pls written from a playlist and read back into lists of references
 * (absolute paths or URIs), the import and export dialogs, and imported playlists put into a library.
 *
 * Written files hold, per entry, a path relative to the playlist's folder when the track lies below
 * it (the m3u writer's strip text makes such paths too), an absolute path, or a URI; the readers
 * resolve relative entries against the playlist file's own folder. Lines may end in "\r\n".
 * Imported playlists travel as a GHashTable from name (gchar*) to a GPtrArray of references (gchar*),
 * both owned by the table. Everything runs on the main loop; file input and output is synchronous. */
#include <gio/gio.h>

#include "sonque-types.h"

G_BEGIN_DECLS

/* The error domain "not-recognized": code 1 for a file that is neither .m3u nor .pls. */
#define SONQUE_PLAYLIST_ERROR (sonque_playlist_error_quark())
typedef enum { SONQUE_PLAYLIST_ERROR_NOT_RECOGNIZED = 1 } SonquePlaylistError;
SONQUE_API GQuark sonque_playlist_error_quark(void);

/* The m3u text (a new string); `without_path` is removed from the start of each entry's path. */
SONQUE_API gchar* sonque_playlists_utils_get_playlist_m3u_file(SonquePlaylist* p, const gchar* without_path);
/* Saves into the folder under a name made from the playlist's, numbered when taken; never replaces a
 * file. FALSE (with a warning) on any error. */
SONQUE_API gboolean sonque_playlists_utils_save_playlist_m3u(SonquePlaylist* p, const gchar* folder_uri,
                                                             const gchar* without_path);
SONQUE_API gboolean sonque_playlists_utils_save_playlist_pls(SonquePlaylist* p, const gchar* folder_uri);
/* Appends the file URIs of the entries (new strings; `locals` frees its elements with g_free). */
SONQUE_API gboolean sonque_playlists_utils_parse_paths_from_m3u(const gchar* uri, GPtrArray* locals);
/* Appends the "File" references in their numbered order (absolute paths as paths, URIs as URIs,
 * relative paths resolved to URIs) and replaces *title with the file's title when it has one. */
SONQUE_API gboolean sonque_playlists_utils_parse_paths_from_pls(const gchar* uri, GPtrArray* locals,
                                                                gchar** title);
/* `map` goes from GINT_TO_POINTER(number) to a string it frees with g_free. */
SONQUE_API void sonque_playlists_utils_parse_index_and_value(const gchar* prefix, const gchar* line,
                                                             GHashTable* map);
/* The sorted file URIs, without duplicates, of absolute paths (a new array of new strings). */
SONQUE_API GPtrArray* sonque_playlists_utils_convert_paths_to_uris(GPtrArray* paths);
/* Runs the import dialog: a new table (empty when cancelled), or NULL with the error set. */
SONQUE_API GHashTable* sonque_playlists_utils_get_playlists_to_import(const gchar* name, GError** error);
SONQUE_API void sonque_playlists_utils_import_from_playlist_file_info(GHashTable* playlists,
                                                                      SonqueLibrary* library);
SONQUE_API void sonque_playlists_utils_export_playlist(SonquePlaylist* p);
/* A name that no playlist of `playlists` (GPtrArray of SonquePlaylist) has; a new string. */
SONQUE_API gchar* sonque_playlists_utils_get_new_playlist_name(GPtrArray* playlists, const gchar* name);
SONQUE_API SonqueStaticPlaylist* sonque_playlists_utils_static_playlist_from_smartplaylist(
    SonqueSmartPlaylist* sp);

G_END_DECLS
