#pragma once
// The desktop's mount of a camera as the volume monitor would hand it over: it unmounts on the next
// idle, or fails with the message given.
#include <glibmm/main.h>

#include <functional>
#include <optional>
#include <string>

#include "photos/camera/camera-mount.h"

class FakeMount : public CameraMount {
 public:
  std::optional<std::string> failure;
  std::function<void()> on_unmounted = [] {};
  int unmounts = 0;

  void unmount(const Glib::RefPtr<Gio::MountOperation>&,
               std::function<void(std::optional<std::string> error)> done) override {
    ++unmounts;
    Glib::signal_idle().connect_once([this, done] {
      done(failure);
      if (failure) return;
      on_unmounted();
      unmounted_.emit();
    });
  }
};
