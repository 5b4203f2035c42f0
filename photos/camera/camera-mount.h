#pragma once
// The desktop's mount of a camera (a card mounted as a file system, a camera claimed by the
// desktop's file service), found and unmounted through the volume monitor. Behind an interface of
// ours so that a test stands in for the desktop's volume service.
#include <giomm/mount.h>
#include <giomm/mountoperation.h>
#include <sigc++/signal.h>

#include <functional>
#include <memory>
#include <optional>
#include <string>

class CameraMount {
 public:
  virtual ~CameraMount() = default;

  // Starts unmounting; `done` runs on the main loop with the failure's message, or none.
  virtual void unmount(const Glib::RefPtr<Gio::MountOperation>& operation,
                       std::function<void(std::optional<std::string> error)> done) = 0;
  // Once the mount is gone.
  sigc::signal<void()>& signal_unmounted() { return unmounted_; }

 protected:
  sigc::signal<void()> unmounted_;
};
using CameraMountPtr = std::shared_ptr<CameraMount>;

namespace CameraMounts {

using Found = std::function<void(CameraMountPtr mount)>;
using Lookup = std::function<void(const std::string& uri, Found found)>;

// The mount enclosing `uri`, looked up without blocking; `found` runs on the main loop with none when
// the uri is not mounted or the lookup fails.
void find_enclosing_mount(const std::string& uri, Found found);
// Test-only: answers the lookups instead of the volume monitor while set.
void set_lookup_for_tests(Lookup lookup);

}  // namespace CameraMounts
