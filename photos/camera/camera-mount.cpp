/*
 * Finds the desktop mount that encloses a URI and wraps it as a CameraMount, which passes on the
 * mount's unmounted signal and reports an unmount failure as a message instead of an exception. A
 * lookup set by a test replaces the GIO query entirely.
 */
#include "photos/camera/camera-mount.h"

#include <giomm/file.h>

#include "common/connections.h"

namespace {

class GioCameraMount : public CameraMount {
 public:
  explicit GioCameraMount(Glib::RefPtr<Gio::Mount> mount) : mount_(std::move(mount)) {
    connection_ = mount_->signal_unmounted().connect([this] { unmounted_.emit(); });
  }

  void unmount(const Glib::RefPtr<Gio::MountOperation>& operation,
               std::function<void(std::optional<std::string> error)> done) override {
    // The mount is held by the call; `done`'s receiver checks its own life.
    Glib::RefPtr<Gio::Mount> mount = mount_;
    mount->unmount(
        operation,
        [mount, done = std::move(done)](Glib::RefPtr<Gio::AsyncResult>& result) {
          try {
            // Throws when the unmount failed. The success call to `done` stays outside the try
            // block, so an exception from the receiver is not taken for an unmount error.
            mount->unmount_finish(result);
          } catch (const Glib::Error& error) {
            done(error.what());
            return;
          }
          done(std::nullopt);
        },
        Gio::MOUNT_UNMOUNT_NONE);
  }

 private:
  Glib::RefPtr<Gio::Mount> mount_;
  Halcyra::ScopedConnection connection_;
};

CameraMounts::Lookup& test_lookup() {
  // Empty until a test sets it, and an empty function tests as false, which selects the GIO query.
  static CameraMounts::Lookup lookup;
  return lookup;
}

}  // namespace

namespace CameraMounts {

void find_enclosing_mount(const std::string& uri, Found found) {
  if (test_lookup()) {
    test_lookup()(uri, std::move(found));
    return;
  }
  // The lookup may ask the desktop's volume service: the answer comes back to the main loop.
  auto file = Gio::File::create_for_uri(uri);
  file->find_enclosing_mount_async([file, found = std::move(found)](Glib::RefPtr<Gio::AsyncResult>& result) {
    Glib::RefPtr<Gio::Mount> mount;
    try {
      mount = file->find_enclosing_mount_finish(result);
    } catch (const Glib::Error&) {
    }
    // A failed lookup leaves `mount` null, so `found` still gets its answer.
    found(mount ? std::make_shared<GioCameraMount>(mount) : nullptr);
  });
}

void set_lookup_for_tests(Lookup lookup) { test_lookup() = std::move(lookup); }

}  // namespace CameraMounts
