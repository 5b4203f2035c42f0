#pragma once
// The icons, roots and links of mounts, volumes and drives, taken through the C calls: the binding's
// getters for these add a reference of their own to what GIO already handed over, so every object
// they return (and a volume's mount, a mount's volume, the drive behind either) is never freed.
#include <giomm/drive.h>
#include <giomm/file.h>
#include <giomm/icon.h>
#include <giomm/mount.h>
#include <giomm/volume.h>

namespace Halcyra::GioVolumes {

inline Glib::RefPtr<Gio::Icon> icon(const Glib::RefPtr<Gio::Mount>& mount) {
  return Glib::wrap(g_mount_get_icon(mount->gobj()));
}
inline Glib::RefPtr<Gio::Icon> icon(const Glib::RefPtr<Gio::Volume>& volume) {
  return Glib::wrap(g_volume_get_icon(volume->gobj()));
}
inline Glib::RefPtr<Gio::Icon> icon(const Glib::RefPtr<Gio::Drive>& drive) {
  return Glib::wrap(g_drive_get_icon(drive->gobj()));
}
inline Glib::RefPtr<Gio::File> root(const Glib::RefPtr<Gio::Mount>& mount) {
  return Glib::wrap(g_mount_get_root(mount->gobj()));
}
inline Glib::RefPtr<Gio::File> default_location(const Glib::RefPtr<Gio::Mount>& mount) {
  return Glib::wrap(g_mount_get_default_location(mount->gobj()));
}
inline Glib::RefPtr<Gio::Mount> mount(const Glib::RefPtr<Gio::Volume>& volume) {
  return Glib::wrap(g_volume_get_mount(volume->gobj()));
}
inline Glib::RefPtr<Gio::Volume> volume(const Glib::RefPtr<Gio::Mount>& mount) {
  return Glib::wrap(g_mount_get_volume(mount->gobj()));
}
inline Glib::RefPtr<Gio::Drive> drive(const Glib::RefPtr<Gio::Volume>& volume) {
  return Glib::wrap(g_volume_get_drive(volume->gobj()));
}
inline Glib::RefPtr<Gio::Drive> drive(const Glib::RefPtr<Gio::Mount>& mount) {
  return Glib::wrap(g_mount_get_drive(mount->gobj()));
}

}  // namespace Halcyra::GioVolumes
