#pragma once
/* SonqueLibrariesManager keeps the player's libraries, forwards a search to all of them, and copies
 * tracks from another library into `local_library` (a transfer), reporting progress through the
 * notification manager. SonqueNotificationManager is the process-wide carrier of the player's
 * notification signals.
 *
 * Manager signals (run last): "add-headless-playlist" (SonqueStaticPlaylist), "library-removed",
 * "library-added" (SonqueLibrary), "cancel-transfer", "operation-terminated". Notification manager
 * signals (run last): "show-alert" (two strings), "update-progress" (Pango markup, progress 0.0 to 1.0),
 * "progress-canceled", "update-track" (a string). */
#include <gio/gio.h>

#include "sonque-types.h"

G_BEGIN_DECLS

#define SONQUE_TYPE_LIBRARIES_MANAGER (sonque_libraries_manager_get_type())
#define SONQUE_LIBRARIES_MANAGER(obj) \
  (G_TYPE_CHECK_INSTANCE_CAST((obj), SONQUE_TYPE_LIBRARIES_MANAGER, SonqueLibrariesManager))
#define SONQUE_IS_LIBRARIES_MANAGER(obj) (G_TYPE_CHECK_INSTANCE_TYPE((obj), SONQUE_TYPE_LIBRARIES_MANAGER))

struct _SonqueLibrariesManager {
  GObject parent_instance;
  SonqueLibrariesManagerPrivate* priv;
  gdouble progress;             /* of the running transfer, 0.0 to 1.0 */
  gchar* progress_text;         /* owned, Pango markup */
  SonqueLibrary* local_library; /* owned reference; set by the player */
};

struct _SonqueLibrariesManagerClass {
  GObjectClass parent_class;
};

/* The player's manager; this library never reads or sets it. */
SONQUE_API extern SonqueLibrariesManager* sonque_libraries_manager;

SONQUE_API GType sonque_libraries_manager_get_type(void) G_GNUC_CONST;
SONQUE_API SonqueLibrariesManager* sonque_libraries_manager_new(void);
SONQUE_API SonqueLibrariesManager* sonque_libraries_manager_construct(GType object_type);
/* Each library added gets the next index number, from 0. */
SONQUE_API void sonque_libraries_manager_add_library(SonqueLibrariesManager* self, SonqueLibrary* library);
SONQUE_API void sonque_libraries_manager_remove_library(SonqueLibrariesManager* self, SonqueLibrary* library);
/* A new reference, or NULL. */
SONQUE_API SonqueLibrary* sonque_libraries_manager_get_library_from_index(SonqueLibrariesManager* self,
                                                                          gint index);
SONQUE_API void sonque_libraries_manager_search_for_string(SonqueLibrariesManager* self, const gchar* search);
SONQUE_API void sonque_libraries_manager_transfer_to_local_library(SonqueLibrariesManager* self,
                                                                   GPtrArray* to_transfer);
/* Copies each record's file into the music folder, asynchronously and with progress; a record whose
 * file cannot be copied is reported (logged) and skipped, and the others go on. The copies are added
 * to `local_library` before completion. */
SONQUE_API void sonque_libraries_manager_transfer_medias_async(SonqueLibrariesManager* self,
                                                               GPtrArray* to_transfer,
                                                               GAsyncReadyCallback callback,
                                                               gpointer user_data);
SONQUE_API void sonque_libraries_manager_transfer_medias_finish(SonqueLibrariesManager* self,
                                                                GAsyncResult* res);
SONQUE_API gboolean
sonque_libraries_manager_do_progress_notification_with_timeout(SonqueLibrariesManager* self);

#define SONQUE_TYPE_NOTIFICATION_MANAGER (sonque_notification_manager_get_type())
#define SONQUE_NOTIFICATION_MANAGER(obj) \
  (G_TYPE_CHECK_INSTANCE_CAST((obj), SONQUE_TYPE_NOTIFICATION_MANAGER, SonqueNotificationManager))

struct _SonqueNotificationManager {
  GObject parent_instance;
  gpointer priv;
};

struct _SonqueNotificationManagerClass {
  GObjectClass parent_class;
};

SONQUE_API GType sonque_notification_manager_get_type(void) G_GNUC_CONST;
SONQUE_API SonqueNotificationManager* sonque_notification_manager_get_default(void);

G_DEFINE_AUTOPTR_CLEANUP_FUNC(SonqueLibrariesManager, g_object_unref)

G_END_DECLS
