#pragma once
// What the booth tests share: toolkit, Clutter and clutter-gst set-up, a configured pictures and videos
// folder, and a fake camera (a test pattern behind the same device seam as a real one).
#include <glib/gstdio.h>
#include <glibmm/fileutils.h>
#include <glibmm/miscutils.h>
#include <gst/gst.h>
#include <gtkmm/main.h>

#include <algorithm>
#include <string>
#include <vector>

#include "apps/photobooth/src/camera-player.h"
#include "tests/support/test-env.h"

namespace FlarnTest {

// Clutter on GTK, clutter-gst, and the fake camera's source element; once per process.
void init();

// Points the user's pictures and videos folders at fresh folders of the case; returns the home.
inline std::string configure_user_dirs(bool make_folders = true) {
  std::string home = Glib::get_home_dir();
  std::string config = Glib::build_filename(Glib::get_user_config_dir(), "user-dirs.dirs");
  g_mkdir_with_parents(Glib::get_user_config_dir().c_str(), 0700);
  Glib::file_set_contents(config, "XDG_PICTURES_DIR=\"$HOME/Pictures\"\nXDG_VIDEOS_DIR=\"$HOME/Videos\"\n");
  if (make_folders) {
    g_mkdir_with_parents((home + "/Pictures").c_str(), 0700);
    g_mkdir_with_parents((home + "/Videos").c_str(), 0700);
  }
  g_reload_user_special_dirs_cache();
  return home;
}

// A device of the camera player made of the named source element factory (which takes `node` as
// its "device"), capturing at the given size when one is given.
Flarn::Widgets::CameraDevice camera(const char* factory, const char* node, const char* name, int width = 0,
                                    int height = 0);

// A live pattern of 320 x 240 whose top row runs white to blue from left to right (so a mirror
// shows), behind the same device seam as a real camera.
Flarn::Widgets::CameraDevice fake_camera();
// Whether the fake camera fails to open from now on, as one that has been unplugged.
void set_fake_camera_unplugged(bool gone);

// Files of a folder, sorted.
inline std::vector<std::string> list_dir(const std::string& dir) {
  std::vector<std::string> names;
  if (!Glib::file_test(dir, Glib::FILE_TEST_IS_DIR)) return names;
  Glib::Dir d(dir);
  for (const std::string n : d) names.push_back(n);
  std::sort(names.begin(), names.end());
  return names;
}

}  // namespace FlarnTest
