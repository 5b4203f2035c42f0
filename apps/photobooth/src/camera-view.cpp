#include "apps/photobooth/src/camera-view.h"

#include <glibmm/main.h>

#include "apps/photobooth/core/media-files.h"
#include "common/log.h"

namespace Flarn::Widgets {

CameraView::CameraView(CameraDevice device) : CameraPlayer(std::move(device)) {
  Glib::signal_idle().connect_once(sigc::mem_fun(*this, &CameraView::set_up), Glib::PRIORITY_DEFAULT_IDLE);
}

void CameraView::set_up() {
  HLOG_DEBUG("Initializing camera view...");
  GstElement* flip = gst_element_factory_make("videoflip", "videoflip");
  if (flip) {
    g_object_set(flip, "method", 4, nullptr);  // mirror left to right
    set_filter(flip);
  }
  set_playing();
  if (is_ready_for_capture()) {
    HLOG_DEBUG("Camera view initalized.");
    initialized_.emit();
  } else {
    HLOG_WARNING("Initializing camera view failed.");
  }
}

bool CameraView::take_photo() {
  if (!is_ready_for_capture() || is_recording_video()) {
    HLOG_WARNING("Device isn't ready for taking photos.");
    return false;
  }
  CameraPlayer::take_photo(Utils::get_new_media_filename(false));
  return true;
}

bool CameraView::start_recording() {
  if (!is_ready_for_capture() || is_recording_video()) {
    HLOG_WARNING("Device isn't ready for recording videos.");
    return false;
  }
  start_video_recording(Utils::get_new_media_filename(true));
  return is_recording_video();
}

void CameraView::stop_recording() {
  if (!is_recording_video()) {
    HLOG_WARNING("Cannot stop recording because no record is running.");
    return;
  }
  stop_video_recording();
}

}  // namespace Flarn::Widgets
