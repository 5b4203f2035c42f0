/*
 * Adds a mirrored picture and guarded captures to the camera player. Set-up runs once from an idle
 * callback and emits the initialized signal if the camera is then ready. Each capture checks
 * readiness, picks an unused path and tests its folder before the base player is asked to write;
 * the file's fate arrives later through the base's signals.
 */
#include "apps/photobooth/src/camera-view.h"

#include <glib/gi18n-lib.h>
#include <glib/gstdio.h>
#include <glibmm/main.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <string>

#include "apps/photobooth/core/media-files.h"
#include "common/log.h"

namespace Flarn::Widgets {

CameraView::CameraView(CameraDevice device) : CameraPlayer(std::move(device)) {
  Glib::signal_idle().connect_once(sigc::mem_fun(*this, &CameraView::set_up), Glib::PRIORITY_DEFAULT_IDLE);
}

void CameraView::set_up() {
  HLOG_DEBUG("Initializing camera view...");
  // The base keeps this factory and calls it again for every replacement player, so the picture
  // stays mirrored after a restart.
  set_filter([] {
    GstElement* flip = gst_element_factory_make("videoflip", "videoflip");
    if (flip) g_object_set(flip, "method", 4, nullptr);  // mirror left to right
    return flip;
  });
  set_playing();
  if (is_ready_for_capture()) {
    HLOG_DEBUG("Camera view initalized.");
    initialized_.emit();
  } else {
    HLOG_WARNING("Initializing camera view failed.");
  }
}

namespace {

// Why no file can be made at `path`, or nothing when its folder takes one. The player would fail
// later, only logging it, and leave its capture branch broken.
std::string unwritable(const std::string& path) {
  gchar* folder = g_path_get_dirname(path.c_str());
  GStatBuf st;
  int error = 0;
  // A plain file in the folder's place passes stat without an error, so ENOTDIR is filled in by
  // hand.
  if (g_stat(folder, &st) != 0)
    error = errno;
  else if (!S_ISDIR(st.st_mode))
    error = ENOTDIR;
  else if (g_access(folder, W_OK) != 0)
    error = errno;
  std::string reason;
  if (error) {
    gchar* text = g_strdup_printf(_("The folder \"%s\" cannot be written: %s"), folder, g_strerror(error));
    reason = text;
    g_free(text);
  }
  g_free(folder);
  return reason;
}

}  // namespace

bool CameraView::take_photo() {
  if (!is_ready_for_capture() || is_recording_video()) {
    HLOG_WARNING("Device isn't ready for taking photos.");
    return false;
  }
  std::string path = Utils::get_new_media_filename(false);
  if (std::string reason = unwritable(path); !reason.empty()) {
    // Reported without a restart: the player was not asked, so its capture branch is untouched.
    report_failure(false, path, reason);
    return false;
  }
  CameraPlayer::take_photo(path);
  return true;
}

bool CameraView::start_recording() {
  if (!is_ready_for_capture() || is_recording_video()) {
    HLOG_WARNING("Device isn't ready for recording videos.");
    return false;
  }
  std::string path = Utils::get_new_media_filename(true);
  if (std::string reason = unwritable(path); !reason.empty()) {
    report_failure(true, path, reason);
    return false;
  }
  start_video_recording(path);
  // The base call returns nothing, so a refused start shows only here.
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
