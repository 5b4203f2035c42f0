/*
 * Declares two GObject interfaces, so that callers reach the player and its library window through
 * function tables and need not know the implementing classes. A call goes through a public
 * function to the slot of the same name in the table that the instance's class filled in. The two
 * enumerations carry the shuffle and repeat choices and are registered with GType, so they can
 * also travel as property or signal values.
 */
#pragma once
/* Interfaces the player implements so that the library and plug-ins can address it.
 *
 * SonquePlayer takes playback back-ends. SonqueLibraryWindowInterface is the player's library window:
 * an asynchronous refresh of its controls' sensitivities, and the signals (run last)
 * "add_preference_page" (SonqueSettingsWindowNoteBook_Page), "source_list_added" (GObject, gint),
 * "media_half_played" (SonqueMedia) and "update_media_info" (SonqueMedia). */
#include <gio/gio.h>

#include "sonque-pipeline.h"
#include "sonque-types.h"

G_BEGIN_DECLS

typedef enum { SONQUE_PLAYER_SHUFFLE_OFF = 0, SONQUE_PLAYER_SHUFFLE_ALL = 1 } SonquePlayerShuffle;
/* The numbers match SonqueSettingsRepeat one for one: album repeat is 2 in both. Renumbering only
   one of the two would make a value converted by a plain cast mean another mode. */
typedef enum {
  SONQUE_PLAYER_REPEAT_OFF = 0,
  SONQUE_PLAYER_REPEAT_MEDIA = 1,
  SONQUE_PLAYER_REPEAT_ALBUM = 2,
  SONQUE_PLAYER_REPEAT_ARTIST = 3,
  SONQUE_PLAYER_REPEAT_ALL = 4
} SonquePlayerRepeat;
SONQUE_API GType sonque_player_shuffle_get_type(void) G_GNUC_CONST;
SONQUE_API GType sonque_player_repeat_get_type(void) G_GNUC_CONST;

/* Only a handle: callers hold an implementing object under this type, and no fields can be reached
   through it. */
typedef struct _SonquePlayer SonquePlayer;
typedef struct _SonquePlayerInterface SonquePlayerInterface;
#define SONQUE_TYPE_PLAYER (sonque_player_get_type())
#define SONQUE_PLAYER(obj) (G_TYPE_CHECK_INSTANCE_CAST((obj), SONQUE_TYPE_PLAYER, SonquePlayer))
#define SONQUE_IS_PLAYER(obj) (G_TYPE_CHECK_INSTANCE_TYPE((obj), SONQUE_TYPE_PLAYER))
/* Gives the function table of the instance's own class, or NULL when that class does not implement
   the interface. */
#define SONQUE_PLAYER_GET_INTERFACE(obj) \
  (G_TYPE_INSTANCE_GET_INTERFACE((obj), SONQUE_TYPE_PLAYER, SonquePlayerInterface))
struct _SonquePlayerInterface {
  /* Must stay first, because GType treats the start of the table as a GTypeInterface. */
  GTypeInterface parent_iface;
  void (*add_playback)(SonquePlayer* self, SonquePlayback* p);
};
SONQUE_API GType sonque_player_get_type(void) G_GNUC_CONST;
SONQUE_API void sonque_player_add_playback(SonquePlayer* self, SonquePlayback* p);

typedef struct _SonqueLibraryWindowInterface SonqueLibraryWindowInterface;
/* The extra "Iface" marks the function table here, since the instance type already ends in
   "Interface"; for the player, SonquePlayerInterface is the table itself. */
typedef struct _SonqueLibraryWindowInterfaceIface SonqueLibraryWindowInterfaceIface;
#define SONQUE_TYPE_LIBRARY_WINDOW_INTERFACE (sonque_library_window_interface_get_type())
#define SONQUE_LIBRARY_WINDOW_INTERFACE(obj) \
  (G_TYPE_CHECK_INSTANCE_CAST((obj), SONQUE_TYPE_LIBRARY_WINDOW_INTERFACE, SonqueLibraryWindowInterface))
#define SONQUE_IS_LIBRARY_WINDOW_INTERFACE(obj) \
  (G_TYPE_CHECK_INSTANCE_TYPE((obj), SONQUE_TYPE_LIBRARY_WINDOW_INTERFACE))
#define SONQUE_LIBRARY_WINDOW_INTERFACE_GET_INTERFACE(obj)                    \
  (G_TYPE_INSTANCE_GET_INTERFACE((obj), SONQUE_TYPE_LIBRARY_WINDOW_INTERFACE, \
                                 SonqueLibraryWindowInterfaceIface))
struct _SonqueLibraryWindowInterfaceIface {
  GTypeInterface parent_iface;
  /* Completion is reported through the callback, which receives user_data and the GAsyncResult to
     hand to the finish function. */
  void (*update_sensitivities)(SonqueLibraryWindowInterface* self, GAsyncReadyCallback callback,
                               gpointer user_data);
  /* Returns nothing and takes no GError, so a caller learns that the refresh has ended but not
     whether it failed. */
  void (*update_sensitivities_finish)(SonqueLibraryWindowInterface* self, GAsyncResult* res);
};
SONQUE_API GType sonque_library_window_interface_get_type(void) G_GNUC_CONST;
SONQUE_API void sonque_library_window_interface_update_sensitivities(SonqueLibraryWindowInterface* self,
                                                                     GAsyncReadyCallback callback,
                                                                     gpointer user_data);
SONQUE_API void sonque_library_window_interface_update_sensitivities_finish(
    SonqueLibraryWindowInterface* self, GAsyncResult* res);

G_END_DECLS
