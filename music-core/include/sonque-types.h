#pragma once
/* The record and collection types that the library's families pass to each other, and the mark of
 * an exported symbol. Collections cross this interface as GPtrArray (records, playlists, queries and
 * URIs) and GArray of gint64 (record identities). */
#include <glib-object.h>

G_BEGIN_DECLS

#if defined(__GNUC__)
#define SONQUE_API __attribute__((visibility("default")))
#else
#define SONQUE_API
#endif

typedef struct _SonqueMedia SonqueMedia;
typedef struct _SonqueMediaClass SonqueMediaClass;
typedef struct _SonqueMediaPrivate SonqueMediaPrivate;

typedef struct _SonqueAlbum SonqueAlbum;
typedef struct _SonqueAlbumClass SonqueAlbumClass;

typedef struct _SonqueLibrary SonqueLibrary;
typedef struct _SonqueLibraryClass SonqueLibraryClass;

typedef struct _SonquePlaylist SonquePlaylist;
typedef struct _SonquePlaylistClass SonquePlaylistClass;
typedef struct _SonquePlaylistPrivate SonquePlaylistPrivate;

typedef struct _SonqueStaticPlaylist SonqueStaticPlaylist;
typedef struct _SonqueStaticPlaylistClass SonqueStaticPlaylistClass;
typedef struct _SonqueStaticPlaylistPrivate SonqueStaticPlaylistPrivate;

typedef struct _SonqueSmartQuery SonqueSmartQuery;
typedef struct _SonqueSmartQueryClass SonqueSmartQueryClass;
typedef struct _SonqueSmartQueryPrivate SonqueSmartQueryPrivate;

typedef struct _SonqueSmartPlaylist SonqueSmartPlaylist;
typedef struct _SonqueSmartPlaylistClass SonqueSmartPlaylistClass;
typedef struct _SonqueSmartPlaylistPrivate SonqueSmartPlaylistPrivate;

G_END_DECLS
