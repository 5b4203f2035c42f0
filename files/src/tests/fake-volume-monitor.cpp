/*
 * Implements GIO's drive, volume, mount and monitor types as plain GObjects whose state lives in
 * memory, and wraps them for giomm. The monitor's vectors own one reference to each drive, volume
 * and volumeless mount, while a volume owns the mount made from it; the pointers back to monitor,
 * drive and volume are borrowed, so the monitor must outlive any use of its devices. Mounting,
 * unmounting and ejecting change this state and emit the signals within the call, and only then is
 * the caller's callback scheduled through a GTask. Getters that hand out objects add a reference,
 * as GIO's callers expect to release one.
 */
#include "files/src/tests/fake-volume-monitor.h"

#include <gio/gio.h>

#include <algorithm>
#include <vector>

namespace {

struct FakeMonitor;

// The parent instance must stay the first member here and in the structs below, because the code
// casts freely between the GIO pointer and the struct. GObject allocates instances zeroed, so
// fields that are not filled in read as null, FALSE or 0.
struct FakeDrive {
  GObject parent;
  FakeMonitor* monitor;
  char* name;
  gboolean can_eject, removable, automatic;
};
struct FakeVolume {
  GObject parent;
  FakeMonitor* monitor;
  char* name;
  char* root_uri;
  gboolean can_eject, can_unmount;
  FakeDrive* drive;  // not owned
  // Null while the volume is not mounted; volume_can_mount answers from this alone.
  GMount* mount;     // owned
};
struct FakeMount {
  GObject parent;
  FakeMonitor* monitor;
  char* name;
  GFile* root;
  gboolean can_eject, can_unmount;
  FakeVolume* volume;  // not owned
};
// The lists are held by pointer because GObject allocates the instance without running C++
// constructors; fake_monitor_init creates them and fake_monitor_finalize deletes them.
struct FakeMonitor {
  GVolumeMonitor parent;
  std::vector<GDrive*>* drives;
  std::vector<GVolume*>* volumes;
  std::vector<GMount*>* mounts;  // those without a volume
  // Count requests, not effects: an unmount that happens as part of an eject adds nothing to
  // unmounts.
  int ejects, unmounts;
};
using FakeDriveClass = GObjectClass;
using FakeVolumeClass = GObjectClass;
using FakeMountClass = GObjectClass;
using FakeMonitorClass = GVolumeMonitorClass;

// Declared ahead of the type macros, whose generated code refers to these functions by name.
void fake_drive_iface_init(GDriveIface* iface);
void fake_volume_iface_init(GVolumeIface* iface);
void fake_mount_iface_init(GMountIface* iface);

// Each macro generates the get_type function and the parent_class pointer, and expects an init and
// a class_init function named after its second argument.
G_DEFINE_TYPE_WITH_CODE(FakeDrive, fake_drive, G_TYPE_OBJECT,
                        G_IMPLEMENT_INTERFACE(G_TYPE_DRIVE, fake_drive_iface_init))
G_DEFINE_TYPE_WITH_CODE(FakeVolume, fake_volume, G_TYPE_OBJECT,
                        G_IMPLEMENT_INTERFACE(G_TYPE_VOLUME, fake_volume_iface_init))
G_DEFINE_TYPE_WITH_CODE(FakeMount, fake_mount, G_TYPE_OBJECT,
                        G_IMPLEMENT_INTERFACE(G_TYPE_MOUNT, fake_mount_iface_init))
G_DEFINE_TYPE(FakeMonitor, fake_monitor, G_TYPE_VOLUME_MONITOR)

template <class T>
GList* listed(const std::vector<T*>& items) {
  // The caller owns the list and one reference to each item. An empty vector gives null, which is
  // GLib's empty list.
  GList* list = nullptr;
  for (auto* item : items) list = g_list_append(list, g_object_ref(item));
  return list;
}

// Drops the vector's reference along with the entry, which may be the last one, so a caller that
// still needs the item must hold its own. An item that is not listed is left alone and loses no
// reference.
template <class T>
void remove_from(std::vector<T*>& items, T* item) {
  auto at = std::find(items.begin(), items.end(), item);
  if (at == items.end()) return;
  items.erase(at);
  g_object_unref(item);
}

// Completes a GIO call from an idle, as a real backend does.
void complete(gpointer object, GAsyncReadyCallback callback, gpointer data, bool ok) {
  // The task keeps a reference to the object until the callback has run, so a device already
  // dropped from the monitor can still be the source of its own result.
  GTask* task = g_task_new(object, nullptr, callback, data);
  if (ok)
    g_task_return_boolean(task, TRUE);
  else
    g_task_return_new_error(task, G_IO_ERROR, G_IO_ERROR_FAILED, "refused");
  g_object_unref(task);
}
// Reads back what complete stored; the result must be a task made there, since it is cast to
// GTask.
gboolean finish(GAsyncResult* result, GError** error) { return g_task_propagate_boolean(G_TASK(result), error); }

GIcon* icon(const char* name) { return g_themed_icon_new(name); }

// Unmounting: the mount leaves its volume or the monitor, and the monitor says so.
void unmount_now(FakeMount* mount) {
  // The extra reference keeps the mount alive through the signals. A mount held only by its volume
  // goes from 1 reference to 2, back to 1 when the volume's is dropped, and to 0 at the end.
  FakeMonitor* monitor = mount->monitor;
  g_object_ref(mount);
  // Both links are cut before any signal, so a handler that asks the volume for its mount, or
  // lists the monitor's mounts, no longer finds it. The volume itself stays listed and can be
  // mounted again.
  if (FakeVolume* volume = mount->volume) {
    volume->mount = nullptr;
    mount->volume = nullptr;
    g_signal_emit_by_name(mount, "unmounted");
    g_signal_emit_by_name(monitor, "mount-removed", mount);
    g_signal_emit_by_name(monitor, "volume-changed", volume);
    g_object_unref(mount);  // the volume's
  } else {
    g_signal_emit_by_name(mount, "unmounted");
    g_signal_emit_by_name(monitor, "mount-removed", mount);
    remove_from(*monitor->mounts, G_MOUNT(mount));
  }
  g_object_unref(mount);
}

// Unmounts first, so listeners hear of the mount's removal before the volume's. The temporary
// reference is needed because remove_from gives up the monitor's one before the signal is emitted.
// Counting is left to the callers.
void eject_volume_now(FakeVolume* volume) {
  FakeMonitor* monitor = volume->monitor;
  if (volume->mount) unmount_now(reinterpret_cast<FakeMount*>(volume->mount));
  g_object_ref(volume);
  remove_from(*monitor->volumes, G_VOLUME(volume));
  g_signal_emit_by_name(monitor, "volume-removed", volume);
  g_object_unref(volume);
}

// Drive.
char* drive_get_name(GDrive* d) { return g_strdup(reinterpret_cast<FakeDrive*>(d)->name); }
GIcon* drive_get_icon(GDrive*) { return icon("drive-removable-media"); }
GIcon* drive_get_symbolic_icon(GDrive*) { return icon("drive-removable-media-symbolic"); }
// A drive keeps no list of its own: its volumes are those in the monitor that point to it. A
// volume ejected from the monitor therefore disappears from its drive as well.
GList* drive_get_volumes(GDrive* d) {
  GList* list = nullptr;
  for (auto* v : *reinterpret_cast<FakeDrive*>(d)->monitor->volumes)
    if (reinterpret_cast<FakeVolume*>(v)->drive == reinterpret_cast<FakeDrive*>(d))
      list = g_list_append(list, g_object_ref(v));
  return list;
}
// Only the presence of volumes matters, but the list comes with references, which have to be
// released with it.
gboolean drive_has_volumes(GDrive* d) {
  GList* list = drive_get_volumes(d);
  const bool any = list != nullptr;
  g_list_free_full(list, g_object_unref);
  return any;
}
gboolean drive_is_media_removable(GDrive* d) { return reinterpret_cast<FakeDrive*>(d)->removable; }
// Media is taken to be present exactly while the drive has a volume, so ejecting its last volume
// empties it.
gboolean drive_has_media(GDrive* d) { return drive_has_volumes(d); }
gboolean drive_is_media_check_automatic(GDrive* d) { return reinterpret_cast<FakeDrive*>(d)->automatic; }
gboolean drive_can_eject(GDrive* d) { return reinterpret_cast<FakeDrive*>(d)->can_eject; }
gboolean drive_can_poll(GDrive*) { return TRUE; }
// Ejects the volumes, then disconnects the drive. With two mounted volumes this adds 1 to ejects
// and 0 to unmounts, and emits mount-removed, volume-changed and volume-removed for each volume
// before a single drive-disconnected.
void drive_eject(GDrive* d, GMountUnmountFlags, GCancellable*, GAsyncReadyCallback callback, gpointer data) {
  auto* drive = reinterpret_cast<FakeDrive*>(d);
  FakeMonitor* monitor = drive->monitor;
  ++monitor->ejects;
  // This is a separate list with its own references, so the loop is not disturbed when
  // eject_volume_now erases entries from the monitor's vector.
  GList* volumes = drive_get_volumes(d);
  for (GList* l = volumes; l; l = l->next) eject_volume_now(reinterpret_cast<FakeVolume*>(l->data));
  g_list_free_full(volumes, g_object_unref);
  g_object_ref(drive);
  remove_from(*monitor->drives, d);
  g_signal_emit_by_name(monitor, "drive-disconnected", drive);
  complete(drive, callback, data, true);
  g_object_unref(drive);
}
gboolean drive_eject_finish(GDrive*, GAsyncResult* result, GError** error) { return finish(result, error); }
// Reports success without looking for anything; no state changes and no signal is emitted.
void drive_poll(GDrive* d, GCancellable*, GAsyncReadyCallback callback, gpointer data) {
  complete(d, callback, data, true);
}
gboolean drive_poll_finish(GDrive*, GAsyncResult* result, GError** error) { return finish(result, error); }
// These take a plain gpointer so that one function can fill the same slot in several interfaces.
char* no_identifier(gpointer, const char*) { return nullptr; }
// An array holding just its null terminator, so that callers can walk it and free it like any
// other.
char** no_identifiers(gpointer) { return g_new0(char*, 1); }
const char* no_sort_key(gpointer) { return nullptr; }

void fake_drive_iface_init(GDriveIface* iface) {
  iface->get_name = drive_get_name;
  iface->get_icon = drive_get_icon;
  iface->get_symbolic_icon = drive_get_symbolic_icon;
  iface->has_volumes = drive_has_volumes;
  iface->get_volumes = drive_get_volumes;
  iface->is_media_removable = drive_is_media_removable;
  // One flag answers for both the drive and its media.
  iface->is_removable = drive_is_media_removable;
  iface->has_media = drive_has_media;
  iface->is_media_check_automatic = drive_is_media_check_automatic;
  iface->can_eject = drive_can_eject;
  iface->can_poll_for_media = drive_can_poll;
  iface->eject = drive_eject;
  iface->eject_finish = drive_eject_finish;
  iface->poll_for_media = drive_poll;
  iface->poll_for_media_finish = drive_poll_finish;
  iface->get_identifier = reinterpret_cast<char* (*)(GDrive*, const char*)>(no_identifier);
  iface->enumerate_identifiers = reinterpret_cast<char** (*)(GDrive*)>(no_identifiers);
  iface->get_sort_key = reinterpret_cast<const char* (*)(GDrive*)>(no_sort_key);
}
void fake_drive_init(FakeDrive*) {}
// Frees just the name, as the monitor pointer is borrowed, then chains up so that GObject can
// release the rest.
void fake_drive_finalize(GObject* object) {
  g_free(reinterpret_cast<FakeDrive*>(object)->name);
  G_OBJECT_CLASS(fake_drive_parent_class)->finalize(object);
}
void fake_drive_class_init(FakeDriveClass* klass) { klass->finalize = fake_drive_finalize; }

// Volume.
char* volume_get_name(GVolume* v) { return g_strdup(reinterpret_cast<FakeVolume*>(v)->name); }
GIcon* volume_get_icon(GVolume*) { return icon("media-flash"); }
GIcon* volume_get_symbolic_icon(GVolume*) { return icon("media-flash-symbolic"); }
char* volume_get_uuid(GVolume*) { return nullptr; }
// Null for a volume that was added without a drive.
GDrive* volume_get_drive(GVolume* v) {
  auto* drive = reinterpret_cast<FakeVolume*>(v)->drive;
  return drive ? G_DRIVE(g_object_ref(drive)) : nullptr;
}
GMount* volume_get_mount(GVolume* v) {
  auto* mount = reinterpret_cast<FakeVolume*>(v)->mount;
  return mount ? G_MOUNT(g_object_ref(mount)) : nullptr;
}
gboolean volume_can_mount(GVolume* v) { return reinterpret_cast<FakeVolume*>(v)->mount == nullptr; }
gboolean volume_can_eject(GVolume* v) { return reinterpret_cast<FakeVolume*>(v)->can_eject; }
// Volumes stay unmounted until volume_mount or mount_now is called.
gboolean volume_should_automount(GVolume*) { return FALSE; }
GMount* mount_for(FakeVolume* volume);
void volume_mount(GVolume* v, GMountMountFlags, GMountOperation*, GCancellable*, GAsyncReadyCallback callback,
                  gpointer data) {
  auto* volume = reinterpret_cast<FakeVolume*>(v);
  // A volume that is already mounted keeps its mount and announces nothing, yet the call still
  // succeeds. Otherwise the mount is stored before the signals, so handlers already find it
  // through the volume and the monitor. The volume takes over the reference that mount_for
  // returns.
  if (!volume->mount) {
    volume->mount = mount_for(volume);
    g_signal_emit_by_name(volume->monitor, "mount-added", volume->mount);
    g_signal_emit_by_name(volume->monitor, "volume-changed", volume);
  }
  complete(volume, callback, data, true);
}
gboolean volume_mount_finish(GVolume*, GAsyncResult* result, GError** error) { return finish(result, error); }
void volume_eject(GVolume* v, GMountUnmountFlags, GCancellable*, GAsyncReadyCallback callback, gpointer data) {
  auto* volume = reinterpret_cast<FakeVolume*>(v);
  ++volume->monitor->ejects;
  // The monitor's reference may be the last, and the volume is still needed as the source of the
  // result. Its drive stays connected.
  g_object_ref(volume);
  eject_volume_now(volume);
  complete(volume, callback, data, true);
  g_object_unref(volume);
}
gboolean volume_eject_finish(GVolume*, GAsyncResult* result, GError** error) { return finish(result, error); }

void fake_volume_iface_init(GVolumeIface* iface) {
  iface->get_name = volume_get_name;
  iface->get_icon = volume_get_icon;
  iface->get_symbolic_icon = volume_get_symbolic_icon;
  iface->get_uuid = volume_get_uuid;
  iface->get_drive = volume_get_drive;
  iface->get_mount = volume_get_mount;
  iface->can_mount = volume_can_mount;
  iface->can_eject = volume_can_eject;
  iface->should_automount = volume_should_automount;
  iface->mount_fn = volume_mount;
  iface->mount_finish = volume_mount_finish;
  iface->eject = volume_eject;
  iface->eject_finish = volume_eject_finish;
  iface->get_identifier = reinterpret_cast<char* (*)(GVolume*, const char*)>(no_identifier);
  iface->enumerate_identifiers = reinterpret_cast<char** (*)(GVolume*)>(no_identifiers);
  iface->get_sort_key = reinterpret_cast<const char* (*)(GVolume*)>(no_sort_key);
}
void fake_volume_init(FakeVolume*) {}
void fake_volume_finalize(GObject* object) {
  auto* volume = reinterpret_cast<FakeVolume*>(object);
  if (volume->mount) {
    // Someone else may still hold the mount, so its borrowed pointer is cleared before the volume
    // goes away. No signal is emitted here.
    reinterpret_cast<FakeMount*>(volume->mount)->volume = nullptr;
    g_object_unref(volume->mount);
  }
  g_free(volume->name);
  g_free(volume->root_uri);
  G_OBJECT_CLASS(fake_volume_parent_class)->finalize(object);
}
void fake_volume_class_init(FakeVolumeClass* klass) { klass->finalize = fake_volume_finalize; }

// Mount.
GFile* mount_get_root(GMount* m) { return G_FILE(g_object_ref(reinterpret_cast<FakeMount*>(m)->root)); }
char* mount_get_name(GMount* m) { return g_strdup(reinterpret_cast<FakeMount*>(m)->name); }
GIcon* mount_get_icon(GMount*) { return icon("media-flash"); }
GIcon* mount_get_symbolic_icon(GMount*) { return icon("media-flash-symbolic"); }
char* mount_get_uuid(GMount*) { return nullptr; }
GVolume* mount_get_volume(GMount* m) {
  auto* volume = reinterpret_cast<FakeMount*>(m)->volume;
  return volume ? G_VOLUME(g_object_ref(volume)) : nullptr;
}
// A mount knows its drive only through its volume, so one without a volume, or already unmounted,
// has none.
GDrive* mount_get_drive(GMount* m) {
  auto* volume = reinterpret_cast<FakeMount*>(m)->volume;
  return volume ? volume_get_drive(G_VOLUME(volume)) : nullptr;
}
gboolean mount_can_unmount(GMount* m) { return reinterpret_cast<FakeMount*>(m)->can_unmount; }
gboolean mount_can_eject(GMount* m) { return reinterpret_cast<FakeMount*>(m)->can_eject; }
// Performs the unmount whatever can_unmount says; that flag is only reported to those who ask. The
// reference held across unmount_now keeps the mount alive until the task has taken its own.
void mount_unmount(GMount* m, GMountUnmountFlags, GCancellable*, GAsyncReadyCallback callback, gpointer data) {
  auto* mount = reinterpret_cast<FakeMount*>(m);
  ++mount->monitor->unmounts;
  g_object_ref(mount);
  unmount_now(mount);
  complete(mount, callback, data, true);
  g_object_unref(mount);
}
gboolean mount_unmount_finish(GMount*, GAsyncResult* result, GError** error) { return finish(result, error); }

void fake_mount_iface_init(GMountIface* iface) {
  iface->get_root = mount_get_root;
  iface->get_name = mount_get_name;
  iface->get_icon = mount_get_icon;
  iface->get_symbolic_icon = mount_get_symbolic_icon;
  iface->get_uuid = mount_get_uuid;
  iface->get_volume = mount_get_volume;
  iface->get_drive = mount_get_drive;
  iface->can_unmount = mount_can_unmount;
  iface->can_eject = mount_can_eject;
  iface->unmount = mount_unmount;
  iface->unmount_finish = mount_unmount_finish;
  iface->get_sort_key = reinterpret_cast<const char* (*)(GMount*)>(no_sort_key);
}
void fake_mount_init(FakeMount*) {}
// The root is released without a null check, so mounts must be created through new_mount, which
// sets it.
void fake_mount_finalize(GObject* object) {
  auto* mount = reinterpret_cast<FakeMount*>(object);
  g_free(mount->name);
  g_object_unref(mount->root);
  G_OBJECT_CLASS(fake_mount_parent_class)->finalize(object);
}
void fake_mount_class_init(FakeMountClass* klass) { klass->finalize = fake_mount_finalize; }

// Returns the mount with one reference, which the caller must store or release. It starts without
// a volume and is not announced.
FakeMount* new_mount(FakeMonitor* monitor, const char* name, const char* root_uri, bool can_unmount, bool can_eject) {
  auto* mount = static_cast<FakeMount*>(g_object_new(fake_mount_get_type(), nullptr));
  mount->monitor = monitor;
  mount->name = g_strdup(name);
  mount->root = g_file_new_for_uri(root_uri);
  mount->can_unmount = can_unmount;
  mount->can_eject = can_eject;
  return mount;
}
// Makes a new object at each call, so mounting again after an unmount gives a different mount with
// the same name and root.
GMount* mount_for(FakeVolume* volume) {
  FakeMount* mount = new_mount(volume->monitor, volume->name, volume->root_uri, volume->can_unmount, volume->can_eject);
  mount->volume = volume;
  return G_MOUNT(mount);
}

// Monitor.
GList* monitor_get_drives(GVolumeMonitor* m) { return listed(*reinterpret_cast<FakeMonitor*>(m)->drives); }
GList* monitor_get_volumes(GVolumeMonitor* m) { return listed(*reinterpret_cast<FakeMonitor*>(m)->volumes); }
GList* monitor_get_mounts(GVolumeMonitor* m) {
  auto* monitor = reinterpret_cast<FakeMonitor*>(m);
  // The mounts come from two places: the monitor's own vector and the volumes. A volume's mount
  // must not be put in the vector too, or it would be listed twice. One volumeless mount and two
  // volumes, one of them mounted, give two entries.
  GList* list = listed(*monitor->mounts);
  for (auto* v : *monitor->volumes)
    if (auto* mount = reinterpret_cast<FakeVolume*>(v)->mount) list = g_list_append(list, g_object_ref(mount));
  return list;
}
// No volume or mount here has a UUID, so looking one up finds nothing.
GVolume* monitor_no_volume(GVolumeMonitor*, const char*) { return nullptr; }
GMount* monitor_no_mount(GVolumeMonitor*, const char*) { return nullptr; }
void fake_monitor_init(FakeMonitor* monitor) {
  monitor->drives = new std::vector<GDrive*>;
  monitor->volumes = new std::vector<GVolume*>;
  monitor->mounts = new std::vector<GMount*>;
}
// Releasing a volume also releases its mount, which is why only volumeless mounts need a loop of
// their own.
void fake_monitor_finalize(GObject* object) {
  auto* monitor = reinterpret_cast<FakeMonitor*>(object);
  for (auto* v : *monitor->volumes) g_object_unref(v);
  for (auto* d : *monitor->drives) g_object_unref(d);
  for (auto* m : *monitor->mounts) g_object_unref(m);
  delete monitor->drives;
  delete monitor->volumes;
  delete monitor->mounts;
  G_OBJECT_CLASS(fake_monitor_parent_class)->finalize(object);
}
void fake_monitor_class_init(FakeMonitorClass* klass) {
  G_OBJECT_CLASS(klass)->finalize = fake_monitor_finalize;
  klass->get_connected_drives = monitor_get_drives;
  klass->get_volumes = monitor_get_volumes;
  klass->get_mounts = monitor_get_mounts;
  klass->get_volume_for_uuid = monitor_no_volume;
  klass->get_mount_for_uuid = monitor_no_mount;
}

// Valid only for a monitor created by FakeVolumeMonitor, as the cast is unchecked.
FakeMonitor* fake(const Glib::RefPtr<Gio::VolumeMonitor>& monitor) {
  return reinterpret_cast<FakeMonitor*>(monitor->gobj());
}

}  // namespace

namespace Halcyra::Test {

// Creates an instance directly instead of asking GIO for the shared system monitor. The wrapper
// adopts the reference that g_object_new returns.
FakeVolumeMonitor::FakeVolumeMonitor()
    : monitor_(Glib::wrap(G_VOLUME_MONITOR(g_object_new(fake_monitor_get_type(), nullptr)))) {}

FakeVolumeMonitor::~FakeVolumeMonitor() = default;

// The new object's first reference goes to the monitor's vector, and the wrapper takes a second
// for the caller. The fields are filled and the drive is listed before the signal, so a handler
// sees it complete; the other add functions keep the same order.
Glib::RefPtr<Gio::Drive> FakeVolumeMonitor::add_drive(const FakeDevice& device) {
  auto* drive = static_cast<FakeDrive*>(g_object_new(fake_drive_get_type(), nullptr));
  drive->monitor = fake(monitor_);
  drive->name = g_strdup(device.name.c_str());
  drive->can_eject = device.can_eject;
  drive->removable = device.removable;
  drive->automatic = device.automatic_check;
  fake(monitor_)->drives->push_back(G_DRIVE(drive));
  g_signal_emit_by_name(monitor_->gobj(), "drive-connected", drive);
  return Glib::wrap(G_DRIVE(drive), true);
}

Glib::RefPtr<Gio::Volume> FakeVolumeMonitor::add_volume(const FakeDevice& device,
                                                        const Glib::RefPtr<Gio::Drive>& drive) {
  auto* volume = static_cast<FakeVolume*>(g_object_new(fake_volume_get_type(), nullptr));
  volume->monitor = fake(monitor_);
  volume->name = g_strdup(device.name.c_str());
  volume->root_uri = g_strdup(device.root_uri.c_str());
  volume->can_eject = device.can_eject;
  volume->can_unmount = device.can_unmount;
  // Borrowed, and cast unchecked: the drive must come from add_drive.
  volume->drive = drive ? reinterpret_cast<FakeDrive*>(drive->gobj()) : nullptr;
  fake(monitor_)->volumes->push_back(G_VOLUME(volume));
  g_signal_emit_by_name(monitor_->gobj(), "volume-added", volume);
  return Glib::wrap(G_VOLUME(volume), true);
}

Glib::RefPtr<Gio::Mount> FakeVolumeMonitor::add_mount(const FakeDevice& device, bool shadowed) {
  FakeMount* mount =
      new_mount(fake(monitor_), device.name.c_str(), device.root_uri.c_str(), device.can_unmount, device.can_eject);
  // Done before the mount is listed and announced, so that a mount-added handler already sees it
  // as shadowed.
  if (shadowed) g_mount_shadow(G_MOUNT(mount));
  fake(monitor_)->mounts->push_back(G_MOUNT(mount));
  g_signal_emit_by_name(monitor_->gobj(), "mount-added", mount);
  return Glib::wrap(G_MOUNT(mount), true);
}

// Returns the existing mount, without a signal, if there is one. Unlike volume_mount it emits no
// volume-changed and has no callback to complete.
Glib::RefPtr<Gio::Mount> FakeVolumeMonitor::mount_now(const Glib::RefPtr<Gio::Volume>& volume) {
  auto* v = reinterpret_cast<FakeVolume*>(volume->gobj());
  if (!v->mount) {
    v->mount = mount_for(v);
    g_signal_emit_by_name(monitor_->gobj(), "mount-added", v->mount);
  }
  return Glib::wrap(v->mount, true);
}

// Only emits the signal; no field of the drive is altered.
void FakeVolumeMonitor::changed(const Glib::RefPtr<Gio::Drive>& drive) {
  g_signal_emit_by_name(monitor_->gobj(), "drive-changed", drive->gobj());
}

// Ejecting a drive counts once, however many volumes go with it.
int FakeVolumeMonitor::ejects() const { return fake(monitor_)->ejects; }
int FakeVolumeMonitor::unmounts() const { return fake(monitor_)->unmounts; }

}  // namespace Halcyra::Test
