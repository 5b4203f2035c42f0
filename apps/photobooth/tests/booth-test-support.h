#pragma once
// What the booth tests share: toolkit and GStreamer set-up, a configured pictures and videos folder,
// and a fake camera (a test pattern behind the same device seam as a real one).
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

inline void init() {
  static bool done = [] {
    gtk_init(nullptr, nullptr);
    Gtk::Main::init_gtkmm_internals();
    gst_init(nullptr, nullptr);
    return true;
  }();
  (void)done;
}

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

// A live pattern whose top row runs white to blue from left to right (so a mirror shows).
inline Flarn::Widgets::CameraDevice fake_camera() {
  return {"Fake Camera", [] {
            return gst_parse_bin_from_description(
                "videotestsrc is-live=true pattern=smpte ! video/x-raw,width=320,height=240,framerate=30/1",
                TRUE, nullptr);
          }};
}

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
