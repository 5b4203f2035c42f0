/*
 * Builds the path for a new photo or video from the local time, in a "Webcam" folder under the
 * user's pictures or videos directory. If that directory is not set, the home directory takes its
 * place.
 */
#include "apps/photobooth/core/media-files.h"

#include <glib.h>
#include <glib/gstdio.h>

#include <ctime>

namespace Flarn::Utils {

std::string get_media_directory(bool is_video) {
  const char* special =
      g_get_user_special_dir(is_video ? G_USER_DIRECTORY_VIDEOS : G_USER_DIRECTORY_PICTURES);
  std::string base = special ? special : g_get_home_dir();
  char* path = g_build_filename(base.c_str(), "Webcam", nullptr);
  // Copied first, because g_build_filename returns memory that the caller must free.
  std::string result = path;
  g_free(path);
  return result;
}

std::string build_media_filename(const std::string& base_name, bool is_video) {
  std::string dir = get_media_directory(is_video);
  if (!g_file_test(dir.c_str(), G_FILE_TEST_EXISTS)) g_mkdir(dir.c_str(), 0777);
  std::string file = base_name + "." + (is_video ? "ogv" : "jpg");
  char* path = g_build_filename(dir.c_str(), file.c_str(), nullptr);
  std::string result = path;
  g_free(path);
  return result;
}

std::string get_new_media_filename(bool is_video) {
  std::time_t now = std::time(nullptr);
  std::tm local{};
  localtime_r(&now, &local);
  char base[64];
  std::strftime(base, sizeof base, "%F%H:%M:%S", &local);
  std::string path = build_media_filename(base, is_video);
  // Captures within one second share a base name, so the second gets "-1" and the third "-2".
  for (int i = 1; g_file_test(path.c_str(), G_FILE_TEST_EXISTS); ++i)
    path = build_media_filename(std::string(base) + "-" + std::to_string(i), is_video);
  return path;
}

}  // namespace Flarn::Utils
