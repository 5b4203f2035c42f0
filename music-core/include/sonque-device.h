#pragma once
/* Devices: the interfaces that the player's device providers implement (SonqueDevice for mounted
 * storage, SonqueNetworkDevice for devices reached over the network), operations shared by all
 * devices, and the process-wide SonqueDeviceManager, which follows the system's volume monitor,
 * publishes the mounts, mounts the volume named by the "music-mount-name" setting, and keeps the
 * devices that finished initialising.
 *
 * Collections are GPtrArray of SonqueMedia* (or playlists); a returned array is new to the caller.
 * `get_custom_view` returns the device's own view widget (a GtkWidget*).
 *
 * SonqueDevice signals (run last): "initialized" (the device), "device-unmounted",
 * "infobar-message" (text, message kind as int: info 0, warning 1, question 2, error 3, other 4).
 * SonqueNetworkDevice signals: "initialized", "device-unmounted", "progress-notification" (text,
 * double), "sync-finished" (boolean). SonqueDeviceManager signals: "device-added", "device-removed",
 * "device-name-changed" (SonqueDevice), "mount-added", "mount-removed" (GMount). */
#include <gio/gio.h>

#include "sonque-types.h"

G_BEGIN_DECLS

#define SONQUE_TYPE_DEVICE (sonque_device_get_type())
#define SONQUE_DEVICE(obj) (G_TYPE_CHECK_INSTANCE_CAST((obj), SONQUE_TYPE_DEVICE, SonqueDevice))
#define SONQUE_IS_DEVICE(obj) (G_TYPE_CHECK_INSTANCE_TYPE((obj), SONQUE_TYPE_DEVICE))
#define SONQUE_DEVICE_GET_INTERFACE(obj) \
  (G_TYPE_INSTANCE_GET_INTERFACE((obj), SONQUE_TYPE_DEVICE, SonqueDeviceInterface))

struct _SonqueDeviceInterface {
  GTypeInterface parent_iface;
  gboolean (*start_initialization)(SonqueDevice* self);
  void (*finish_initialization)(SonqueDevice* self);
  gchar* (*getContentType)(SonqueDevice* self);
  gchar* (*getDisplayName)(SonqueDevice* self);
  gchar* (*getEmptyDeviceTitle)(SonqueDevice* self);
  gchar* (*getEmptyDeviceDescription)(SonqueDevice* self);
  void (*setDisplayName)(SonqueDevice* self, const gchar* name);
  gchar* (*get_fancy_description)(SonqueDevice* self);
  void (*set_mount)(SonqueDevice* self, GMount* mount);
  GMount* (*get_mount)(SonqueDevice* self);
  gchar* (*get_uri)(SonqueDevice* self);
  void (*set_icon)(SonqueDevice* self, GIcon* icon);
  GIcon* (*get_icon)(SonqueDevice* self);
  guint64 (*get_capacity)(SonqueDevice* self);
  gchar* (*get_fancy_capacity)(SonqueDevice* self);
  guint64 (*get_used_space)(SonqueDevice* self);
  guint64 (*get_free_space)(SonqueDevice* self);
  void (*unmount)(SonqueDevice* self);
  void (*eject)(SonqueDevice* self);
  void (*synchronize)(SonqueDevice* self);
  gboolean (*only_use_custom_view)(SonqueDevice* self);
  gpointer (*get_custom_view)(SonqueDevice* self);
  gboolean (*read_only)(SonqueDevice* self);
  SonqueLibrary* (*get_library)(SonqueDevice* self);
  gchar* (*get_unique_identifier)(SonqueDevice* self);
};

SONQUE_API GType sonque_device_get_type(void) G_GNUC_CONST;
SONQUE_API gboolean sonque_device_start_initialization(SonqueDevice* self);
SONQUE_API void sonque_device_finish_initialization(SonqueDevice* self);
SONQUE_API gchar* sonque_device_getContentType(SonqueDevice* self);
SONQUE_API gchar* sonque_device_getDisplayName(SonqueDevice* self);
SONQUE_API gchar* sonque_device_getEmptyDeviceTitle(SonqueDevice* self);
SONQUE_API gchar* sonque_device_getEmptyDeviceDescription(SonqueDevice* self);
SONQUE_API void sonque_device_setDisplayName(SonqueDevice* self, const gchar* name);
SONQUE_API gchar* sonque_device_get_fancy_description(SonqueDevice* self);
SONQUE_API void sonque_device_set_mount(SonqueDevice* self, GMount* mount);
SONQUE_API GMount* sonque_device_get_mount(SonqueDevice* self);
SONQUE_API gchar* sonque_device_get_uri(SonqueDevice* self);
SONQUE_API void sonque_device_set_icon(SonqueDevice* self, GIcon* icon);
SONQUE_API GIcon* sonque_device_get_icon(SonqueDevice* self);
SONQUE_API guint64 sonque_device_get_capacity(SonqueDevice* self);
SONQUE_API gchar* sonque_device_get_fancy_capacity(SonqueDevice* self);
SONQUE_API guint64 sonque_device_get_used_space(SonqueDevice* self);
SONQUE_API guint64 sonque_device_get_free_space(SonqueDevice* self);
SONQUE_API void sonque_device_unmount(SonqueDevice* self);
SONQUE_API void sonque_device_eject(SonqueDevice* self);
SONQUE_API void sonque_device_synchronize(SonqueDevice* self);
SONQUE_API gboolean sonque_device_only_use_custom_view(SonqueDevice* self);
SONQUE_API gpointer sonque_device_get_custom_view(SonqueDevice* self);
SONQUE_API gboolean sonque_device_read_only(SonqueDevice* self);
SONQUE_API SonqueLibrary* sonque_device_get_library(SonqueDevice* self);
/* By default: the mount's root URI followed by "/" and its UUID, or get_uri without a mount. */
SONQUE_API gchar* sonque_device_get_unique_identifier(SonqueDevice* self);
/* Whether the records' file sizes add up to less than the capacity. */
SONQUE_API gboolean sonque_device_will_fit(SonqueDevice* self, GPtrArray* list);
/* The same once the records of `without` are gone from the device. */
SONQUE_API gboolean sonque_device_will_fit_without(SonqueDevice* self, GPtrArray* list, GPtrArray* without);
/* The records of `source` that have no double in `to_remove` (same title and artist, ignoring case, and
 * the same album when both have one), in order: a new array of new references. */
SONQUE_API GPtrArray* sonque_device_delete_doubles(GPtrArray* source_list, GPtrArray* to_remove);

#define SONQUE_TYPE_NETWORK_DEVICE (sonque_network_device_get_type())
#define SONQUE_NETWORK_DEVICE(obj) \
  (G_TYPE_CHECK_INSTANCE_CAST((obj), SONQUE_TYPE_NETWORK_DEVICE, SonqueNetworkDevice))
#define SONQUE_IS_NETWORK_DEVICE(obj) (G_TYPE_CHECK_INSTANCE_TYPE((obj), SONQUE_TYPE_NETWORK_DEVICE))
#define SONQUE_NETWORK_DEVICE_GET_INTERFACE(obj) \
  (G_TYPE_INSTANCE_GET_INTERFACE((obj), SONQUE_TYPE_NETWORK_DEVICE, SonqueNetworkDeviceInterface))

struct _SonqueNetworkDeviceInterface {
  GTypeInterface parent_iface;
  gboolean (*start_initialization)(SonqueNetworkDevice* self);
  void (*finish_initialization)(SonqueNetworkDevice* self);
  gchar* (*getContentType)(SonqueNetworkDevice* self);
  gchar* (*getDisplayName)(SonqueNetworkDevice* self);
  void (*setDisplayName)(SonqueNetworkDevice* self, const gchar* name);
  gchar* (*get_fancy_description)(SonqueNetworkDevice* self);
  gchar* (*get_path)(SonqueNetworkDevice* self);
  void (*set_icon)(SonqueNetworkDevice* self, GIcon* icon);
  GIcon* (*get_icon)(SonqueNetworkDevice* self);
  void (*unmount)(SonqueNetworkDevice* self);
  void (*get_device_type)(SonqueNetworkDevice* self);
  gboolean (*supports_podcasts)(SonqueNetworkDevice* self);
  gboolean (*supports_audiobooks)(SonqueNetworkDevice* self);
  GPtrArray* (*get_medias)(SonqueNetworkDevice* self);
  GPtrArray* (*get_songs)(SonqueNetworkDevice* self);
  GPtrArray* (*get_podcasts)(SonqueNetworkDevice* self);
  GPtrArray* (*get_audiobooks)(SonqueNetworkDevice* self);
  GPtrArray* (*get_playlists)(SonqueNetworkDevice* self);
  GPtrArray* (*get_smart_playlists)(SonqueNetworkDevice* self);
};

SONQUE_API GType sonque_network_device_get_type(void) G_GNUC_CONST;
SONQUE_API gboolean sonque_network_device_start_initialization(SonqueNetworkDevice* self);
SONQUE_API void sonque_network_device_finish_initialization(SonqueNetworkDevice* self);
SONQUE_API gchar* sonque_network_device_getContentType(SonqueNetworkDevice* self);
SONQUE_API gchar* sonque_network_device_getDisplayName(SonqueNetworkDevice* self);
SONQUE_API void sonque_network_device_setDisplayName(SonqueNetworkDevice* self, const gchar* name);
SONQUE_API gchar* sonque_network_device_get_fancy_description(SonqueNetworkDevice* self);
SONQUE_API gchar* sonque_network_device_get_path(SonqueNetworkDevice* self);
SONQUE_API void sonque_network_device_set_icon(SonqueNetworkDevice* self, GIcon* icon);
SONQUE_API GIcon* sonque_network_device_get_icon(SonqueNetworkDevice* self);
SONQUE_API void sonque_network_device_unmount(SonqueNetworkDevice* self);
SONQUE_API void sonque_network_device_get_device_type(SonqueNetworkDevice* self);
SONQUE_API gboolean sonque_network_device_supports_podcasts(SonqueNetworkDevice* self);
SONQUE_API gboolean sonque_network_device_supports_audiobooks(SonqueNetworkDevice* self);
SONQUE_API GPtrArray* sonque_network_device_get_medias(SonqueNetworkDevice* self);
SONQUE_API GPtrArray* sonque_network_device_get_songs(SonqueNetworkDevice* self);
SONQUE_API GPtrArray* sonque_network_device_get_podcasts(SonqueNetworkDevice* self);
SONQUE_API GPtrArray* sonque_network_device_get_audiobooks(SonqueNetworkDevice* self);
SONQUE_API GPtrArray* sonque_network_device_get_playlists(SonqueNetworkDevice* self);
SONQUE_API GPtrArray* sonque_network_device_get_smart_playlists(SonqueNetworkDevice* self);

#define SONQUE_TYPE_DEVICE_MANAGER (sonque_device_manager_get_type())
#define SONQUE_DEVICE_MANAGER(obj) \
  (G_TYPE_CHECK_INSTANCE_CAST((obj), SONQUE_TYPE_DEVICE_MANAGER, SonqueDeviceManager))
#define SONQUE_IS_DEVICE_MANAGER(obj) (G_TYPE_CHECK_INSTANCE_TYPE((obj), SONQUE_TYPE_DEVICE_MANAGER))
#define SONQUE_DEVICE_MANAGER_GET_CLASS(obj) \
  (G_TYPE_INSTANCE_GET_CLASS((obj), SONQUE_TYPE_DEVICE_MANAGER, SonqueDeviceManagerClass))

struct _SonqueDeviceManager {
  GObject parent_instance;
  SonqueDeviceManagerPrivate* priv;
};

struct _SonqueDeviceManagerClass {
  GObjectClass parent_class;
  void (*mount_changed)(SonqueDeviceManager* self, GMount* mount);
  void (*mount_pre_unmount)(SonqueDeviceManager* self, GMount* mount);
};

SONQUE_API GType sonque_device_manager_get_type(void) G_GNUC_CONST;
SONQUE_API SonqueDeviceManager* sonque_device_manager_get_default(void);
/* Emits "device-added", then keeps the device among the initialized ones. */
SONQUE_API void sonque_device_manager_device_initialized(SonqueDeviceManager* self, SonqueDevice* device);
/* The live sets, as new arrays of new references. */
SONQUE_API GPtrArray* sonque_device_manager_get_initialized_devices(SonqueDeviceManager* self);
SONQUE_API GPtrArray* sonque_device_manager_get_available_mounts(SonqueDeviceManager* self);
SONQUE_API void sonque_device_manager_mount_changed(SonqueDeviceManager* self, GMount* mount);
SONQUE_API void sonque_device_manager_mount_pre_unmount(SonqueDeviceManager* self, GMount* mount);
SONQUE_API void sonque_device_manager_get_pre_existing_mounts(SonqueDeviceManager* self,
                                                              GAsyncReadyCallback callback,
                                                              gpointer user_data);
SONQUE_API void sonque_device_manager_get_pre_existing_mounts_finish(SonqueDeviceManager* self,
                                                                     GAsyncResult* res);

G_END_DECLS
