#pragma once
// A volume monitor of drives, volumes and mounts that a test makes up: volumes mount at folders of
// the test, and mounting, unmounting and ejecting change what the monitor lists and announce it
// with GIO's own signals, as removable media do.
#include <giomm/drive.h>
#include <giomm/mount.h>
#include <giomm/volume.h>
#include <giomm/volumemonitor.h>

#include <string>

namespace Halcyra::Test {

struct FakeDevice {
  std::string name;
  // Where a volume mounts, or a mount's root (a URI).
  std::string root_uri;
  bool can_eject = true;
  bool can_unmount = true;
  // Drives: removable media, checked automatically.
  bool removable = true;
  bool automatic_check = true;
};

class FakeVolumeMonitor {
 public:
  FakeVolumeMonitor();
  ~FakeVolumeMonitor();
  const Glib::RefPtr<Gio::VolumeMonitor>& get() const { return monitor_; }

  Glib::RefPtr<Gio::Drive> add_drive(const FakeDevice& device);
  // A volume of `drive` (none: one without a drive), not mounted; "volume-added" follows.
  Glib::RefPtr<Gio::Volume> add_volume(const FakeDevice& device, const Glib::RefPtr<Gio::Drive>& drive = {});
  // A mount without a volume; "mount-added" follows.
  Glib::RefPtr<Gio::Mount> add_mount(const FakeDevice& device, bool shadowed = false);
  // Mounts the volume at once (as if mounted elsewhere).
  Glib::RefPtr<Gio::Mount> mount_now(const Glib::RefPtr<Gio::Volume>& volume);
  // The drive's state changed (media taken out, for one).
  void changed(const Glib::RefPtr<Gio::Drive>& drive);
  // How many ejects and unmounts were asked for.
  int ejects() const;
  int unmounts() const;

 private:
  Glib::RefPtr<Gio::VolumeMonitor> monitor_;
};

}  // namespace Halcyra::Test
