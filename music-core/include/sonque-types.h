/*
 * Forward-declares the structures of many public types, so that one header can name another
 * family's type by pointer without including its header, which keeps include cycles away. The
 * bodies are in the family headers, as with _SonqueSmartQuery in sonque-smart-query.h, and code
 * that embeds a structure or reads its members must include those. It also sets the export mark
 * that the public prototypes carry.
 */
#pragma once
/* The record and collection types that the library's families pass to each other, and the mark of
 * an exported symbol. Collections cross this interface as GPtrArray (records, playlists, queries and
 * URIs) and GArray of gint64 (record identities). */
#include <glib-object.h>

/* Gives the declarations C linkage when a C++ compiler reads them, so that the names match the
   exported C symbols. */
G_BEGIN_DECLS

#if defined(__GNUC__)
#define SONQUE_API __attribute__((visibility("default")))
#else
#define SONQUE_API
#endif

typedef struct _SonqueMedia SonqueMedia;
/* Each typedef belongs in one place: C before C11 rejects a repeated one, which is why the family
   headers define just the struct bodies. */
typedef struct _SonqueMediaClass SonqueMediaClass;
/* Private structures are known here by name alone; users of the headers hold a pointer and cannot
   depend on the layout. */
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

typedef struct _SonqueEqualizerPreset SonqueEqualizerPreset;
typedef struct _SonqueEqualizerPresetClass SonqueEqualizerPresetClass;
typedef struct _SonqueEqualizerPresetPrivate SonqueEqualizerPresetPrivate;

typedef struct _SonqueEqualizer SonqueEqualizer;
typedef struct _SonqueEqualizerClass SonqueEqualizerClass;

typedef struct _SonquePipeline SonquePipeline;
typedef struct _SonquePipelineClass SonquePipelineClass;

typedef struct _SonquePlayback SonquePlayback;
/* An interface pairs its name with an Interface table of slots instead of a Class. A
   SonquePlayback pointer addresses whatever object implements the interface, such as PlayerBackend
   in abi-test.c, so there is no instance layout to rely on. */
typedef struct _SonquePlaybackInterface SonquePlaybackInterface;

typedef struct _SonqueSettingsSavedState SonqueSettingsSavedState;
typedef struct _SonqueSettingsSavedStateClass SonqueSettingsSavedStateClass;
typedef struct _SonqueSettingsMain SonqueSettingsMain;
typedef struct _SonqueSettingsMainClass SonqueSettingsMainClass;
typedef struct _SonqueSettingsEqualizer SonqueSettingsEqualizer;
typedef struct _SonqueSettingsEqualizerClass SonqueSettingsEqualizerClass;

typedef struct _SonqueLibrariesManager SonqueLibrariesManager;
typedef struct _SonqueLibrariesManagerClass SonqueLibrariesManagerClass;
typedef struct _SonqueLibrariesManagerPrivate SonqueLibrariesManagerPrivate;
typedef struct _SonqueNotificationManager SonqueNotificationManager;
typedef struct _SonqueNotificationManagerClass SonqueNotificationManagerClass;

typedef struct _SonqueDevice SonqueDevice;
typedef struct _SonqueDeviceInterface SonqueDeviceInterface;
typedef struct _SonqueNetworkDevice SonqueNetworkDevice;
typedef struct _SonqueNetworkDeviceInterface SonqueNetworkDeviceInterface;
typedef struct _SonqueDeviceManager SonqueDeviceManager;
typedef struct _SonqueDeviceManagerClass SonqueDeviceManagerClass;
typedef struct _SonqueDeviceManagerPrivate SonqueDeviceManagerPrivate;

G_END_DECLS
