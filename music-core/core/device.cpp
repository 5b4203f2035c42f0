// The device interfaces with their dispatchers and shared operations, and the device manager.
#include "sonque-device.h"

#include <initializer_list>
#include <string>

#include "boundary.h"
#include "sonque-media.h"
#include "sonque-settings.h"
#include "text.h"

// Defines two GObject interfaces for music devices and the singleton manager that tracks devices
// and mounts. Callers go through generated dispatcher functions, which look up the provider's slot
// at run time, so a provider fills in only the slots it supports. The manager listens to GIO's
// volume monitor, keeps mounts and devices in two reference-holding sets and re-emits changes as
// its own signals. Mounts present at start are gathered at once but published from an idle
// callback, through the same path as later ones. The work done in monitor and idle callbacks runs
// inside guarded, so no exception unwinds into GLib.
G_DEFINE_INTERFACE(SonqueDevice, sonque_device, G_TYPE_OBJECT)
G_DEFINE_INTERFACE(SonqueNetworkDevice, sonque_network_device, G_TYPE_OBJECT)

static gchar* default_unique_identifier(SonqueDevice* self) {
  GMount* mount = sonque_device_get_mount(self);
  if (!mount) return sonque_device_get_uri(self);
  std::string id;
  gchar* uuid = g_mount_get_uuid(mount);
  HLOG_DEBUG("uuid: %s\n", uuid ? uuid : "(null)");
  GFile* root = g_mount_get_root(mount);
  // g_file_get_uri returns a new string, and the root is a new reference; both are released once
  // the text has been copied into id.
  if (root) {
    gchar* uri = g_file_get_uri(root);
    id += uri;
    g_free(uri);
    g_object_unref(root);
  }
  // Many mounts have no UUID, and then the root URI stands alone without a trailing slash.
  if (uuid && *uuid) id += std::string("/") + uuid;
  g_free(uuid);
  // The copy comes from GLib's allocator because the caller gets a plain gchar* to release with
  // g_free, while id dies with this function.
  return g_strdup(id.c_str());
}

// Runs once for the interface type, not per implementation. The default slot set here is inherited
// by implementations that don't put their own function in it.
static void sonque_device_default_init(SonqueDeviceInterface* iface) {
  iface->get_unique_identifier = default_unique_identifier;
  const GType type = G_TYPE_FROM_INTERFACE(iface);
  // Carries the device as its argument, unlike the network interface's signal of the same name,
  // which carries none; handlers for the two need different signatures.
  g_signal_new("initialized", type, G_SIGNAL_RUN_LAST, 0, nullptr, nullptr, nullptr, G_TYPE_NONE, 1,
               SONQUE_TYPE_DEVICE);
  g_signal_new("device-unmounted", type, G_SIGNAL_RUN_LAST, 0, nullptr, nullptr, nullptr, G_TYPE_NONE, 0);
  // Handlers receive a string and an int after the emitting device.
  g_signal_new("infobar-message", type, G_SIGNAL_RUN_LAST, 0, nullptr, nullptr, nullptr, G_TYPE_NONE, 2,
               G_TYPE_STRING, G_TYPE_INT);
}

// Sets no default slots, so a slot that a network device leaves empty gets the dispatcher's
// fallback.
static void sonque_network_device_default_init(SonqueNetworkDeviceInterface* iface) {
  const GType type = G_TYPE_FROM_INTERFACE(iface);
  // Both signals have the same shape, with no arguments and no return value, so one loop registers
  // them.
  for (const char* name : {"initialized", "device-unmounted"})
    g_signal_new(name, type, G_SIGNAL_RUN_LAST, 0, nullptr, nullptr, nullptr, G_TYPE_NONE, 0);
  // Handlers receive a string and a double, so a C handler must declare gdouble, not float, for
  // the second.
  g_signal_new("progress-notification", type, G_SIGNAL_RUN_LAST, 0, nullptr, nullptr, nullptr, G_TYPE_NONE, 2,
               G_TYPE_STRING, G_TYPE_DOUBLE);
  g_signal_new("sync-finished", type, G_SIGNAL_RUN_LAST, 0, nullptr, nullptr, nullptr, G_TYPE_NONE, 1,
               G_TYPE_BOOLEAN);
}

// One dispatcher per slot; a slot the provider left empty answers the neutral value.
#define DISPATCH(prefix, Type, IFACE, ret, fallback, name, params, args) \
  ret prefix##_##name params {                                           \
    g_return_val_if_fail(self != NULL, fallback);                        \
    auto* iface = IFACE(self);                                           \
    return iface->name ? iface->name args : fallback;                    \
  }
// The same dispatch for slots without a result: an empty slot turns the call into a no-op, and a
// null self logs a critical warning and returns.
#define DISPATCH_VOID(prefix, Type, IFACE, name, params, args) \
  void prefix##_##name params {                                \
    g_return_if_fail(self != NULL);                            \
    auto* iface = IFACE(self);                                 \
    if (iface->name) iface->name args;                         \
  }

// Short forms that fix the prefix and the interface lookup for one block of dispatchers. They are
// undefined after the block so that the same names can be bound to the network interface below.
// Parameter and argument lists are passed in their own parentheses, which keeps their commas from
// splitting the macro arguments.
#define D(ret, fallback, name, params, args) \
  DISPATCH(sonque_device, SonqueDevice, SONQUE_DEVICE_GET_INTERFACE, ret, fallback, name, params, args)
#define DV(name, params, args) \
  DISPATCH_VOID(sonque_device, SonqueDevice, SONQUE_DEVICE_GET_INTERFACE, name, params, args)
// Each entry expands to one public function, here sonque_device_start_initialization. The name
// must match the slot in the interface struct exactly, as it is used for both. Pointer results can
// be null and sizes can be 0 when the provider has no such slot, so callers have to allow for
// that.
D(gboolean, FALSE, start_initialization, (SonqueDevice * self), (self))
DV(finish_initialization, (SonqueDevice * self), (self))
D(gchar*, nullptr, getContentType, (SonqueDevice * self), (self))
D(gchar*, nullptr, getDisplayName, (SonqueDevice * self), (self))
D(gchar*, nullptr, getEmptyDeviceTitle, (SonqueDevice * self), (self))
D(gchar*, nullptr, getEmptyDeviceDescription, (SonqueDevice * self), (self))
DV(setDisplayName, (SonqueDevice * self, const gchar* name), (self, name))
D(gchar*, nullptr, get_fancy_description, (SonqueDevice * self), (self))
DV(set_mount, (SonqueDevice * self, GMount* mount), (self, mount))
D(GMount*, nullptr, get_mount, (SonqueDevice * self), (self))
D(gchar*, nullptr, get_uri, (SonqueDevice * self), (self))
DV(set_icon, (SonqueDevice * self, GIcon* icon), (self, icon))
D(GIcon*, nullptr, get_icon, (SonqueDevice * self), (self))
D(guint64, 0, get_capacity, (SonqueDevice * self), (self))
D(gchar*, nullptr, get_fancy_capacity, (SonqueDevice * self), (self))
D(guint64, 0, get_used_space, (SonqueDevice * self), (self))
D(guint64, 0, get_free_space, (SonqueDevice * self), (self))
DV(unmount, (SonqueDevice * self), (self))
DV(eject, (SonqueDevice * self), (self))
DV(synchronize, (SonqueDevice * self), (self))
D(gboolean, FALSE, only_use_custom_view, (SonqueDevice * self), (self))
D(gpointer, nullptr, get_custom_view, (SonqueDevice * self), (self))
D(gboolean, FALSE, read_only, (SonqueDevice * self), (self))
D(SonqueLibrary*, nullptr, get_library, (SonqueDevice * self), (self))
D(gchar*, nullptr, get_unique_identifier, (SonqueDevice * self), (self))
#undef D
#undef DV

#define D(ret, fallback, name, params, args)                                                               \
  DISPATCH(sonque_network_device, SonqueNetworkDevice, SONQUE_NETWORK_DEVICE_GET_INTERFACE, ret, fallback, \
           name, params, args)
#define DV(name, params, args)                                                                         \
  DISPATCH_VOID(sonque_network_device, SonqueNetworkDevice, SONQUE_NETWORK_DEVICE_GET_INTERFACE, name, \
                params, args)
D(gboolean, FALSE, start_initialization, (SonqueNetworkDevice * self), (self))
DV(finish_initialization, (SonqueNetworkDevice * self), (self))
D(gchar*, nullptr, getContentType, (SonqueNetworkDevice * self), (self))
D(gchar*, nullptr, getDisplayName, (SonqueNetworkDevice * self), (self))
DV(setDisplayName, (SonqueNetworkDevice * self, const gchar* name), (self, name))
D(gchar*, nullptr, get_fancy_description, (SonqueNetworkDevice * self), (self))
D(gchar*, nullptr, get_path, (SonqueNetworkDevice * self), (self))
DV(set_icon, (SonqueNetworkDevice * self, GIcon* icon), (self, icon))
D(GIcon*, nullptr, get_icon, (SonqueNetworkDevice * self), (self))
DV(unmount, (SonqueNetworkDevice * self), (self))
DV(get_device_type, (SonqueNetworkDevice * self), (self))
D(gboolean, FALSE, supports_podcasts, (SonqueNetworkDevice * self), (self))
D(gboolean, FALSE, supports_audiobooks, (SonqueNetworkDevice * self), (self))
D(GPtrArray*, nullptr, get_medias, (SonqueNetworkDevice * self), (self))
D(GPtrArray*, nullptr, get_songs, (SonqueNetworkDevice * self), (self))
D(GPtrArray*, nullptr, get_podcasts, (SonqueNetworkDevice * self), (self))
D(GPtrArray*, nullptr, get_audiobooks, (SonqueNetworkDevice * self), (self))
D(GPtrArray*, nullptr, get_playlists, (SonqueNetworkDevice * self), (self))
D(GPtrArray*, nullptr, get_smart_playlists, (SonqueNetworkDevice * self), (self))
#undef D
#undef DV

static guint64 total_size(GPtrArray* list) {
  // Summed in 64 bits, since a handful of large files already exceeds what 32 bits can hold.
  guint64 sum = 0;
  // A null list counts as empty, and null entries are skipped below.
  for (guint i = 0; list && i < list->len; ++i) {
    auto* m = static_cast<SonqueMedia*>(g_ptr_array_index(list, i));
    if (m) sum += sonque_media_get_file_size(m);
  }
  return sum;
}

gboolean sonque_device_will_fit(SonqueDevice* self, GPtrArray* list) {
  g_return_val_if_fail(self != NULL, FALSE);
  g_return_val_if_fail(list != NULL, FALSE);
  // The comparison is strict: a list exactly as large as the capacity doesn't fit. A provider
  // without a capacity slot answers 0, so nothing fits there, not even an empty list, because 0 <
  // 0 is false.
  return total_size(list) < sonque_device_get_capacity(self);
}

// Asks whether list fits when the songs in without are taken away, by setting the freed bytes
// against the needed ones.
gboolean sonque_device_will_fit_without(SonqueDevice* self, GPtrArray* list, GPtrArray* without) {
  g_return_val_if_fail(self != NULL, FALSE);
  g_return_val_if_fail(list != NULL, FALSE);
  g_return_val_if_fail(without != NULL, FALSE);
  guint64 needed = total_size(list), freed = total_size(without);
  // Must come before the subtraction, which is unsigned. With 300 bytes needed and 500 freed,
  // needed - freed would wrap to a huge number and the answer would be FALSE instead of TRUE.
  if (needed < freed) return TRUE;
  return needed - freed < sonque_device_get_capacity(self);
}

// Gives the form used for comparing tags without regard to case. A null text is replaced first, so
// two songs that both lack an artist compare as equal.
static std::string lower(const gchar* text) {
  std::string out;
  Sonque::Text::append_lower(text ? text : "", out);
  return out;
}

// Returns the songs of source_list that have no counterpart in to_remove. Both inputs stay
// unchanged; the new array holds its own reference to each song and drops them when it is freed.
// Each source song is compared with the removal list in turn, so the cost grows with the product
// of the two lengths.
GPtrArray* sonque_device_delete_doubles(GPtrArray* source_list, GPtrArray* to_remove) {
  g_return_val_if_fail(source_list != NULL, nullptr);
  g_return_val_if_fail(to_remove != NULL, nullptr);
  GPtrArray* out = g_ptr_array_new_with_free_func(g_object_unref);
  // The string work can throw, for instance when memory runs out. The error is then logged and the
  // caller gets the songs collected up to that point.
  Sonque::guarded("sonque_device_delete_doubles", [&] {
    for (guint i = 0; i < source_list->len; ++i) {
      auto* r = static_cast<SonqueMedia*>(g_ptr_array_index(source_list, i));
      if (!r) continue;
      // Lowered once per source song, outside the inner loop, because they are compared with every
      // candidate.
      const std::string r_title = lower(sonque_media_get_title(r)),
                        r_artist = lower(sonque_media_get_artist(r));
      // Kept as the raw pointer because a missing album has a meaning of its own in the comparison
      // below.
      const gchar* r_album = sonque_media_get_album(r);
      bool doubled = false;
      // Stops at the first match through the doubled flag.
      for (guint j = 0; j < to_remove->len && !doubled; ++j) {
        auto* s = static_cast<SonqueMedia*>(g_ptr_array_index(to_remove, j));
        // An untitled removal entry is ignored; otherwise it could match every untitled song by
        // the same artist.
        if (!s || !sonque_media_get_title(s)) continue;
        const gchar* s_album = sonque_media_get_album(s);
        // Title and artist must agree, while the album counts only when both songs have one. So
        // "Intro" by "X" with no album is a double of "intro" by "x" on any album, but the same
        // song on two differently named albums is not.
        doubled = lower(sonque_media_get_title(s)) == r_title &&
                  lower(sonque_media_get_artist(s)) == r_artist &&
                  (!s_album || !r_album || lower(s_album) == lower(r_album));
      }
      if (!doubled) g_ptr_array_add(out, g_object_ref(r));
    }
  });
  return out;
}

// ---- the device manager ----

struct _SonqueDeviceManagerPrivate {
  // A reference of the manager's own, dropped in finalize.
  GVolumeMonitor* monitor;
  GHashTable* devices;  // SonqueDevice*, one reference each
  GHashTable* mounts;   // GMount*, one reference each
};

// The three device signals must stay first and in this order: class_init fills their ids by adding
// a loop index to DEVICE_ADDED.
enum { DEVICE_ADDED, DEVICE_REMOVED, DEVICE_NAME_CHANGED, MOUNT_ADDED, MOUNT_REMOVED, N_SIGNALS };
static guint manager_signals[N_SIGNALS];

G_DEFINE_TYPE_WITH_PRIVATE(SonqueDeviceManager, sonque_device_manager, G_TYPE_OBJECT)

static void add_mount(SonqueDeviceManager* self, GMount* mount) {
  // The set holds one reference per mount however often it is reported, which happens when the
  // start-up scan and the monitor both see it.
  if (!g_hash_table_contains(self->priv->mounts, mount))
    g_hash_table_add(self->priv->mounts, g_object_ref(mount));
  // Emitted after the mount is stored, so a handler that asks for the available mounts finds it
  // there. It is emitted on a repeated report too, so handlers must cope with hearing of a mount
  // twice.
  g_signal_emit(self, manager_signals[MOUNT_ADDED], 0, mount);
}

// Mounts the volume that holds the music folder, once it shows up unmounted.
static void music_volume_rule(GVolume* volume) {
  SonqueSettingsMain* settings = sonque_settings_main_get_default();
  // Borrowed from the settings object, which is why that object is released only at the end.
  const gchar* wanted = sonque_settings_main_get_music_mount_name(settings);
  gchar* name = g_volume_get_name(volume);
  // An unset or empty setting matches no volume; g_strcmp0 also accepts a volume name that is
  // null.
  if (wanted && *wanted && g_strcmp0(name, wanted) == 0) {
    // Returns a new reference when the volume is already mounted; it is needed only as the test
    // and is dropped again.
    GMount* mount = g_volume_get_mount(volume);
    if (!mount) {
      HLOG_DEBUG("mounting %s because it is believed to be the music folder\n", name);
      // Starts an asynchronous mount and asks for no completion callback. A successful mount comes
      // back through the monitor's mount-added signal.
      g_volume_mount(volume, G_MOUNT_MOUNT_NONE, nullptr, nullptr, nullptr, nullptr);
    } else {
      g_object_unref(mount);
    }
  }
  g_free(name);
  g_object_unref(settings);
}

static void on_mount_added(GVolumeMonitor*, GMount* mount, gpointer self) {
  Sonque::guarded("mount-added", [&] { add_mount(SONQUE_DEVICE_MANAGER(self), mount); });
}
// Forwards to the class slot, so a subclass of the manager can react; the base class does nothing.
static void on_mount_changed(GVolumeMonitor*, GMount* mount, gpointer self) {
  Sonque::guarded("mount-changed",
                  [&] { sonque_device_manager_mount_changed(SONQUE_DEVICE_MANAGER(self), mount); });
}
static void on_mount_pre_unmount(GVolumeMonitor*, GMount* mount, gpointer self) {
  Sonque::guarded("mount-pre-unmount",
                  [&] { sonque_device_manager_mount_pre_unmount(SONQUE_DEVICE_MANAGER(self), mount); });
}
static void on_mount_removed(GVolumeMonitor*, GMount* mount, gpointer data) {
  auto* self = SONQUE_DEVICE_MANAGER(data);
  Sonque::guarded("mount-removed", [&] {
    // The set may hold the last reference, and removing the entry drops it. This extra one keeps
    // the mount valid while the handlers run.
    g_object_ref(mount);
    g_hash_table_remove(self->priv->mounts, mount);
    // By now the mount has left the set, so handlers that list the available mounts no longer see
    // it.
    g_signal_emit(self, manager_signals[MOUNT_REMOVED], 0, mount);
    g_object_unref(mount);
  });
}
// The manager isn't needed here: the rule depends on the volume and the settings alone.
static void on_volume_added(GVolumeMonitor*, GVolume* volume, gpointer) {
  Sonque::guarded("volume-added", [&] { music_volume_rule(volume); });
}

SonqueDeviceManager* sonque_device_manager_get_default(void) {
  static SonqueDeviceManager* instance = nullptr;
  // Lets exactly one thread build the instance while others wait until g_once_init_leave publishes
  // it.
  if (g_once_init_enter(&instance)) {
    auto* made = static_cast<SonqueDeviceManager*>(g_object_new(SONQUE_TYPE_DEVICE_MANAGER, nullptr));
    GVolumeMonitor* monitor = made->priv->monitor;
    // Connected before the start-up scan takes its lists, so a mount that appears in between is
    // reported by the monitor rather than lost.
    g_signal_connect(monitor, "mount-added", G_CALLBACK(on_mount_added), made);
    g_signal_connect(monitor, "mount-changed", G_CALLBACK(on_mount_changed), made);
    g_signal_connect(monitor, "mount-pre-unmount", G_CALLBACK(on_mount_pre_unmount), made);
    g_signal_connect(monitor, "mount-removed", G_CALLBACK(on_mount_removed), made);
    g_signal_connect(monitor, "volume-added", G_CALLBACK(on_volume_added), made);
    // This only queues the publishing, which gives the first caller time to connect to mount-added
    // before the existing mounts are announced from the main loop.
    sonque_device_manager_get_pre_existing_mounts(made, nullptr, nullptr);
    g_once_init_leave(&instance, made);
  }
  // The static pointer keeps its own reference; each caller receives another one and must release
  // it.
  return SONQUE_DEVICE_MANAGER(g_object_ref(instance));
}

void sonque_device_manager_device_initialized(SonqueDeviceManager* self, SonqueDevice* device) {
  g_return_if_fail(self != NULL);
  g_return_if_fail(device != NULL);
  HLOG_DEBUG("adding device\n");
  // Emitted before the device is stored, so during this signal the list of initialized devices
  // doesn't contain a new device yet.
  g_signal_emit(self, manager_signals[DEVICE_ADDED], 0, device);
  if (!g_hash_table_contains(self->priv->devices, device))
    g_hash_table_add(self->priv->devices, g_object_ref(device));
}

// Takes a snapshot in which each member has its own reference. The caller owns the array and may
// go on using it while the set changes. The order is that of the hash table and means nothing.
static GPtrArray* members(GHashTable* set) {
  GPtrArray* out = g_ptr_array_new_with_free_func(g_object_unref);
  GHashTableIter it;
  gpointer key;
  g_hash_table_iter_init(&it, set);
  while (g_hash_table_iter_next(&it, &key, nullptr)) g_ptr_array_add(out, g_object_ref(key));
  return out;
}

GPtrArray* sonque_device_manager_get_initialized_devices(SonqueDeviceManager* self) {
  g_return_val_if_fail(self != NULL, nullptr);
  return members(self->priv->devices);
}
GPtrArray* sonque_device_manager_get_available_mounts(SonqueDeviceManager* self) {
  g_return_val_if_fail(self != NULL, nullptr);
  return members(self->priv->mounts);
}

void sonque_device_manager_mount_changed(SonqueDeviceManager* self, GMount* mount) {
  g_return_if_fail(self != NULL);
  // The slot is called without a null check because class_init fills it with an empty function; a
  // subclass that overrides it must supply a real one.
  SONQUE_DEVICE_MANAGER_GET_CLASS(self)->mount_changed(self, mount);
}
void sonque_device_manager_mount_pre_unmount(SonqueDeviceManager* self, GMount* mount) {
  g_return_if_fail(self != NULL);
  SONQUE_DEVICE_MANAGER_GET_CLASS(self)->mount_pre_unmount(self, mount);
}

namespace {
// Carries one scan from the call to the idle callback and owns everything in it. The manager
// reference keeps the manager from being finalized while the callback is pending.
struct Scan {
  SonqueDeviceManager* manager;
  GList* mounts;
  GList* volumes;
  ~Scan() {
    g_list_free_full(mounts, g_object_unref);
    g_list_free_full(volumes, g_object_unref);
    g_object_unref(manager);
  }
};

// Handles the lists in the main loop, mounts first and then volumes, just as if the monitor had
// reported them one by one.
gboolean publish_scan(gpointer data) {
  auto* scan = static_cast<Scan*>(data);
  Sonque::guarded("device scan", [&] {
    for (GList* l = scan->mounts; l; l = l->next) add_mount(scan->manager, G_MOUNT(l->data));
    for (GList* l = scan->volumes; l; l = l->next) music_volume_rule(G_VOLUME(l->data));
  });
  // Reached even when guarded caught an error, so the scan runs once and is not retried. Removing
  // the source also triggers the destroy function that deletes the Scan.
  return G_SOURCE_REMOVE;
}
}  // namespace

void sonque_device_manager_get_pre_existing_mounts(SonqueDeviceManager* self, GAsyncReadyCallback callback,
                                                   gpointer user_data) {
  g_return_if_fail(self != NULL);
  // The lists are taken now, not when the callback runs. GIO hands over both the list and a
  // reference to each element, which matches the cleanup in the destructor.
  auto* scan =
      new Scan{SONQUE_DEVICE_MANAGER(g_object_ref(self)), g_volume_monitor_get_mounts(self->priv->monitor),
               g_volume_monitor_get_volumes(self->priv->monitor)};
  // Ownership of scan passes to the source. The destroy function frees it whether the callback ran
  // or the source was removed beforehand.
  g_idle_add_full(G_PRIORITY_DEFAULT_IDLE, publish_scan, scan,
                  [](gpointer s) { delete static_cast<Scan*>(s); });
  // Completes at once without waiting for publish_scan, so the caller's callback means that the
  // scan was queued, not that the mounts are in the set. The callback may be null.
  GTask* task = g_task_new(self, nullptr, callback, user_data);
  g_task_return_boolean(task, TRUE);
  g_object_unref(task);
}

void sonque_device_manager_get_pre_existing_mounts_finish(SonqueDeviceManager* self, GAsyncResult* res) {
  g_return_if_fail(self != NULL);
  g_task_propagate_boolean(G_TASK(res), nullptr);
}

// Default for both mount slots, which lets the dispatchers call them unconditionally.
static void nothing(SonqueDeviceManager*, GMount*) {}

static void sonque_device_manager_finalize(GObject* object) {
  auto* self = SONQUE_DEVICE_MANAGER(object);
  // The monitor is shared within the process and can outlive this object, so its handlers must go
  // first; a later mount event would otherwise reach freed memory.
  g_signal_handlers_disconnect_by_data(self->priv->monitor, self);
  g_object_unref(self->priv->monitor);
  g_hash_table_unref(self->priv->devices);
  g_hash_table_unref(self->priv->mounts);
  // Must be last, since the parent's finalize ends the life of the instance that priv belongs to.
  G_OBJECT_CLASS(sonque_device_manager_parent_class)->finalize(object);
}

// Sets up state only. The monitor's signals are connected in get_default, so a manager created
// directly with g_object_new receives no mount events.
static void sonque_device_manager_init(SonqueDeviceManager* self) {
  self->priv = static_cast<SonqueDeviceManagerPrivate*>(sonque_device_manager_get_instance_private(self));
  self->priv->monitor = g_volume_monitor_get();
  // Both sets compare by pointer, so two objects describing the same place are two entries. The
  // key destroy function releases the reference taken when an entry was added.
  self->priv->devices = g_hash_table_new_full(g_direct_hash, g_direct_equal, g_object_unref, nullptr);
  self->priv->mounts = g_hash_table_new_full(g_direct_hash, g_direct_equal, g_object_unref, nullptr);
}

static void sonque_device_manager_class_init(SonqueDeviceManagerClass* klass) {
  G_OBJECT_CLASS(klass)->finalize = sonque_device_manager_finalize;
  klass->mount_changed = nothing;
  klass->mount_pre_unmount = nothing;
  const GType type = G_TYPE_FROM_CLASS(klass);
  // Same order as the first three values of the signal enum, because the index links the two.
  const char* device_signals[] = {"device-added", "device-removed", "device-name-changed"};
  for (int i = 0; i < 3; ++i)
    manager_signals[DEVICE_ADDED + i] = g_signal_new(device_signals[i], type, G_SIGNAL_RUN_LAST, 0, nullptr,
                                                     nullptr, nullptr, G_TYPE_NONE, 1, SONQUE_TYPE_DEVICE);
  manager_signals[MOUNT_ADDED] = g_signal_new("mount-added", type, G_SIGNAL_RUN_LAST, 0, nullptr, nullptr,
                                              nullptr, G_TYPE_NONE, 1, G_TYPE_MOUNT);
  manager_signals[MOUNT_REMOVED] = g_signal_new("mount-removed", type, G_SIGNAL_RUN_LAST, 0, nullptr, nullptr,
                                                nullptr, G_TYPE_NONE, 1, G_TYPE_MOUNT);
}
