#pragma once
// The mirrored camera with the booth's capture operations. Its set-up (filter, playing) runs from a
// main-loop idle after construction, since the player's objects belong to the main loop.
#include <sigc++/trackable.h>

#include "apps/photobooth/src/camera-player.h"

namespace Flarn::Widgets {

class CameraView : public CameraPlayer, public sigc::trackable {
 public:
  explicit CameraView(CameraDevice device);

  bool take_photo();
  bool start_recording();
  void stop_recording();

  // Once the camera is ready for capture, on the main loop.
  sigc::signal<void()>& signal_initialized() { return initialized_; }

 private:
  void set_up();
  sigc::signal<void()> initialized_;
};

}  // namespace Flarn::Widgets
