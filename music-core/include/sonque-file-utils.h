#pragma once
/* File operations of the library: its data and cache folders, content-type tests for audio and
 * playlist files, counting and listing files below a folder, the destination of a track copied into
 * the user's music folder, and asynchronous file queries. Everything is called on the main loop; the
 * asynchronous operations complete there. File errors are logged as warnings and give neutral results
 * (NULL, FALSE, 0); nothing is reported through a GError. */
#include <gio/gio.h>

#include "sonque-types.h"

G_BEGIN_DECLS

/* The accepted audio content types (49) and playlist content types (m3u, pls), NULL-terminated. */
SONQUE_API extern const gchar* const sonque_media_content_types[];
SONQUE_API extern const gchar* const sonque_playlists_content_types[];
#define SONQUE_MEDIA_CONTENT_TYPES sonque_media_content_types
#define SONQUE_MEDIA_CONTENT_TYPES_LENGTH 49
#define SONQUE_PLAYLISTS_CONTENT_TYPES sonque_playlists_content_types
#define SONQUE_PLAYLISTS_CONTENT_TYPES_LENGTH 2

/* "sonque" in the user's data and cache folders; neither is created here. New references. */
SONQUE_API GFile* sonque_file_utils_get_data_directory(void);
SONQUE_API GFile* sonque_file_utils_get_cache_directory(void);
/* From the last "." (included) to the end, wherever that dot lies; "" when there is none. */
SONQUE_API gchar* sonque_file_utils_get_extension(const gchar* filename);
SONQUE_API gboolean sonque_file_utils_equal_func(GFile* a, GFile* b);
/* Whether the type equals one of `types` (NULL: the audio list; an empty array accepts nothing). */
SONQUE_API gboolean sonque_file_utils_is_valid_content_type(const gchar* file_content_type, gchar** types,
                                                            gint types_length);
SONQUE_API gboolean sonque_file_utils_is_valid_playlist_type(const gchar* file_content_type, gchar** types,
                                                             gint types_length);
/* Counts the audio (playlist) files below the folder and adds the URI of each (gchar*, owned by the
 * array, which must free with g_free) to `files`. */
SONQUE_API guint sonque_file_utils_count_music_files(GFile* music_folder, GPtrArray* files);
SONQUE_API guint sonque_file_utils_count_playlists_files(GFile* playlist_folder, GPtrArray** files);
/* The file a track should be copied to inside the music folder, from the "path-string" template
 * (a new reference, not created), or NULL when the track is already there. Every path element made
 * from the track's tags is cleaned, so the result stays inside the music folder. */
SONQUE_API GFile* sonque_file_utils_get_new_destination(SonqueMedia* s);
SONQUE_API guint64 sonque_file_utils_get_size(GFile* file, GCancellable* cancellable);

SONQUE_API void sonque_file_utils_query_name_async(GFile* file, GAsyncReadyCallback callback,
                                                   gpointer user_data);
SONQUE_API gchar* sonque_file_utils_query_name_finish(GAsyncResult* res);
SONQUE_API void sonque_file_utils_query_exists_async(GFile* file, GAsyncReadyCallback callback,
                                                     gpointer user_data);
SONQUE_API gboolean sonque_file_utils_query_exists_finish(GAsyncResult* res);
SONQUE_API void sonque_file_utils_is_directory_async(GFile* file, GAsyncReadyCallback callback,
                                                     gpointer user_data);
SONQUE_API gboolean sonque_file_utils_is_directory_finish(GAsyncResult* res);
/* A folder's size is the sum of the regular files below it. */
SONQUE_API void sonque_file_utils_get_size_async(GFile* file, GCancellable* cancellable,
                                                 GAsyncReadyCallback callback, gpointer user_data);
SONQUE_API guint64 sonque_file_utils_get_size_finish(GAsyncResult* res);
/* Lists the regular files of a folder (and of its subfolders when `recursive`), depth first, keeping
 * those whose content type is in `types` when given. Cancelling completes with the files found so
 * far. The finish returns their number and (when `files` is not NULL) a new array of GFile*. */
SONQUE_API void sonque_file_utils_enumerate_files_async(GFile* folder, gchar** types, gint types_length,
                                                        gboolean recursive, GCancellable* cancellable,
                                                        GAsyncReadyCallback callback, gpointer user_data);
SONQUE_API guint sonque_file_utils_enumerate_files_finish(GAsyncResult* res, GPtrArray** files);

/* SonqueFileUtilsFileEnumerator: one listing (the plain enumerate_files pair makes one per call).
 * A reference-counted type outside the object base; an enumerator serves one enumeration. */
#define SONQUE_FILE_UTILS_TYPE_FILE_ENUMERATOR (sonque_file_utils_file_enumerator_get_type())
typedef struct _SonqueFileUtilsFileEnumerator SonqueFileUtilsFileEnumerator;
typedef struct _SonqueFileUtilsFileEnumeratorClass SonqueFileUtilsFileEnumeratorClass;
typedef struct _SonqueFileUtilsFileEnumeratorPrivate SonqueFileUtilsFileEnumeratorPrivate;

struct _SonqueFileUtilsFileEnumerator {
  GTypeInstance parent_instance;
  volatile int ref_count;
  SonqueFileUtilsFileEnumeratorPrivate* priv;
};

struct _SonqueFileUtilsFileEnumeratorClass {
  GTypeClass parent_class;
  void (*finalize)(SonqueFileUtilsFileEnumerator* self);
};

SONQUE_API GType sonque_file_utils_file_enumerator_get_type(void) G_GNUC_CONST;
SONQUE_API SonqueFileUtilsFileEnumerator* sonque_file_utils_file_enumerator_new(void);
SONQUE_API SonqueFileUtilsFileEnumerator* sonque_file_utils_file_enumerator_construct(GType object_type);
SONQUE_API gpointer sonque_file_utils_file_enumerator_ref(gpointer instance);
SONQUE_API void sonque_file_utils_file_enumerator_unref(gpointer instance);
SONQUE_API void sonque_file_utils_file_enumerator_enumerate_files_async(
    SonqueFileUtilsFileEnumerator* self, GFile* folder, gchar** types, gint types_length, gboolean recursive,
    GCancellable* cancellable, GAsyncReadyCallback callback, gpointer user_data);
SONQUE_API guint sonque_file_utils_file_enumerator_enumerate_files_finish(SonqueFileUtilsFileEnumerator* self,
                                                                          GAsyncResult* res,
                                                                          GPtrArray** files);
SONQUE_API GParamSpec* sonque_file_utils_param_spec_file_enumerator(const gchar* name, const gchar* nick,
                                                                    const gchar* blurb, GType object_type,
                                                                    GParamFlags flags);
SONQUE_API void sonque_file_utils_value_set_file_enumerator(GValue* value, gpointer v_object);
SONQUE_API void sonque_file_utils_value_take_file_enumerator(GValue* value, gpointer v_object);
SONQUE_API gpointer sonque_file_utils_value_get_file_enumerator(const GValue* value);

G_END_DECLS
