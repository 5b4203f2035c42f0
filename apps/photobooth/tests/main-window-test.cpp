#include <gdk/gdkkeysyms.h>
#include <gdkmm/pixbuf.h>
#include <glibmm/spawn.h>
#include <gtest/gtest.h>

#include "apps/photobooth/src/flarn-application.h"
#include "apps/photobooth/src/main-window.h"
#include "booth-test-support.h"
#include "tests/support/gtk-input.h"
#include "tests/support/main-loop.h"

using Flarn::MainWindow;
using Halcyra::Test::run_until;

namespace {

// The X display as the user sees it, kept in the build's test output folder.
Glib::RefPtr<Gdk::Pixbuf> screenshot(const std::string& name) {
  std::string dir = Glib::build_filename(Halcyra::Test::binary_dir(), "test-output");
  g_mkdir_with_parents(dir.c_str(), 0755);
  std::string shot = Glib::build_filename(dir, name);
  int status = 0;
  Glib::spawn_sync("", std::vector<std::string>{"import", "-window", "root", shot}, Glib::SPAWN_SEARCH_PATH,
                   {}, nullptr, nullptr, &status);
  EXPECT_EQ(status, 0);
  return Gdk::Pixbuf::create_from_file(shot);
}

bool drawn_once(Gtk::Widget& widget) {
  bool drawn = false;
  auto c = widget.signal_draw().connect([&](const Cairo::RefPtr<Cairo::Context>&) { return !(drawn = true); },
                                        false);
  widget.queue_draw();
  bool ok = run_until([&] { return drawn; });
  c.disconnect();
  return ok;
}

// The colour of the window's pixel at (x, y) of `widget` in a screenshot.
std::array<int, 3> pixel_of(const Glib::RefPtr<Gdk::Pixbuf>& shot, Gtk::Widget& widget, int x, int y) {
  int ox = 0, oy = 0;
  widget.get_window()->get_origin(ox, oy);
  auto a = widget.get_allocation();
  if (!widget.get_has_window()) ox += a.get_x(), oy += a.get_y();
  const guint8* p = shot->get_pixels() + (oy + y) * shot->get_rowstride() + (ox + x) * shot->get_n_channels();
  return {p[0], p[1], p[2]};
}

struct Window : ::testing::Test {
  void SetUp() override {
    FlarnTest::init();
    home = FlarnTest::configure_user_dirs();
  }
  std::string home;
};

}  // namespace

TEST_F(Window, WithoutACameraTheNoDevicePageShowsWithControlsInsensitive) {
  MainWindow window([] { return std::vector<Flarn::Widgets::CameraDevice>{}; });
  window.show_all();
  EXPECT_EQ(window.get_stack().get_visible_child_name(), "loading");
  ASSERT_TRUE(run_until([&] { return window.get_stack().get_visible_child_name() == "no-device"; }));
  auto& header = window.get_header_bar();
  EXPECT_FALSE(header.get_take_button().is_sensitive());
  EXPECT_FALSE(header.get_mode_button().is_sensitive());
  auto* page = window.get_stack().get_visible_child();
  ASSERT_TRUE(run_until([&] { return page->get_mapped() && !window.get_stack().get_transition_running(); }));
  ASSERT_TRUE(drawn_once(*page));
  auto shot = screenshot("photobooth-no-device.png");
  EXPECT_GT(shot->get_width(), 0);
  // Pressing the insensitive take button does nothing.
  header.get_take_button().clicked();
  EXPECT_TRUE(FlarnTest::list_dir(home + "/Pictures/Webcam").empty());
}

// With a camera: the picture is drawn (mirrored), the take button saves photos, and in video mode it
// records and stops, its icon following.
TEST_F(Window, AFakeCameraShowsItsPictureAndTheTakeButtonCaptures) {
  MainWindow window([] { return std::vector{FlarnTest::fake_camera()}; });
  window.show_all();
  ASSERT_TRUE(run_until([&] {
    return window.get_loading_view().get_status() == "Connecting to \"Fake Camera\"…" ||
           window.get_stack().get_visible_child_name() == "camera";
  }));
  ASSERT_TRUE(run_until([&] { return window.get_stack().get_visible_child_name() == "camera"; }));
  auto& header = window.get_header_bar();
  EXPECT_TRUE(header.get_take_button().is_sensitive());
  EXPECT_TRUE(header.get_mode_button().is_sensitive());
  auto& display = window.get_display();
  ASSERT_TRUE(run_until([&] { return display.get_frame() && !window.get_stack().get_transition_running(); }));
  ASSERT_TRUE(drawn_once(display));
  auto shot = screenshot("photobooth-camera.png");
  // The picture keeps its 4:3 shape in the middle; the mirrored pattern is blue at its top left.
  int w = display.get_allocated_width(), h = display.get_allocated_height();
  double scale = std::min(w / 320.0, h / 240.0);
  int left = int((w - 320 * scale) / 2), top = int((h - 240 * scale) / 2);
  auto inside = pixel_of(shot, display, left + 5, top + 5);
  EXPECT_GT(inside[2], 150);
  EXPECT_LT(inside[0], 100);
  if (left > 2) {
    auto bar = pixel_of(shot, display, 1, h / 2);
    EXPECT_EQ(bar, (std::array<int, 3>{0, 0, 0})) << "black beside the picture";
  }

  auto& photos = home;
  header.get_take_button().clicked();
  header.get_take_button().clicked();
  ASSERT_TRUE(run_until([&] {
    auto names = FlarnTest::list_dir(photos + "/Pictures/Webcam");
    return names.size() == 2 && Glib::file_get_contents(photos + "/Pictures/Webcam/" + names[1]).size() > 0 &&
           Glib::file_get_contents(photos + "/Pictures/Webcam/" + names[0]).size() > 0;
  }));

  header.get_mode_button().get_item(1).clicked();
  EXPECT_EQ(window.get_settings().get_mode(), "video");
  EXPECT_EQ(header.get_take_icon_name(), "view-list-video-symbolic");
  header.get_take_button().clicked();
  EXPECT_EQ(header.get_take_icon_name(), "media-playback-stop-symbolic");
  EXPECT_TRUE(window.get_camera_view()->is_recording_video());
  ASSERT_TRUE(run_until([&] { return window.get_camera_view()->get_recorded_duration() >= GST_SECOND / 2; }));
  header.get_take_button().clicked();
  EXPECT_EQ(header.get_take_icon_name(), "view-list-video-symbolic");
  EXPECT_FALSE(window.get_camera_view()->is_recording_video());
  bool saved = false;
  window.get_camera_view()->signal_video_saved().connect([&](const std::string&) { saved = true; });
  ASSERT_TRUE(run_until([&] { return saved; }));
  EXPECT_EQ(FlarnTest::list_dir(home + "/Videos/Webcam").size(), 1u);
}

TEST_F(Window, F11TogglesFullscreenAndOtherKeysPass) {
  MainWindow window([] { return std::vector<Flarn::Widgets::CameraDevice>{}; });
  window.show_all();
  ASSERT_TRUE(run_until([&] { return window.get_mapped(); }));
  EXPECT_EQ(window.get_title().raw(), "Camera");
  Halcyra::Test::press_key(window, GDK_KEY_F11);
  EXPECT_TRUE(window.is_fullscreen());
  Halcyra::Test::press_key(window, GDK_KEY_F11);
  EXPECT_FALSE(window.is_fullscreen());
  Halcyra::Test::press_key(window, GDK_KEY_a);
  EXPECT_FALSE(window.is_fullscreen());
}

// The mode is stored for the next run: another process reads it, and a new window starts in it.
TEST_F(Window, TheModeSurvivesARestart) {
  Glib::setenv("GSETTINGS_BACKEND", "keyfile", true);
  {
    MainWindow window([] { return std::vector<Flarn::Widgets::CameraDevice>{}; });
    EXPECT_EQ(window.get_header_bar().get_mode_button().get_selected(), 0);
    window.get_header_bar().get_mode_button().get_item(1).clicked();
    EXPECT_EQ(window.get_settings().get_mode(), "video");
  }
  g_settings_sync();
  std::string out;
  Glib::spawn_sync("", std::vector<std::string>{"gsettings", "get", "org.halcyra.flarn.settings", "mode"},
                   Glib::SPAWN_SEARCH_PATH, Glib::SlotSpawnChildSetup(), &out);
  EXPECT_EQ(out, "'video'\n");
  MainWindow again([] { return std::vector<Flarn::Widgets::CameraDevice>{}; });
  EXPECT_EQ(again.get_header_bar().get_mode_button().get_selected(), 1);
  EXPECT_EQ(again.get_header_bar().get_take_icon_name(), "view-list-video-symbolic");
}

// A second activation raises the one window instead of making another.
TEST_F(Window, ASecondActivationKeepsOneWindow) {
  auto app = Flarn::Application::create([] { return std::vector<Flarn::Widgets::CameraDevice>{}; });
  EXPECT_EQ(app->property_application_id().get_value(), "org.halcyra.flarn");
  int made = 0;
  app->signal_window_made().connect([&](MainWindow& w) {
    ++made;
    EXPECT_EQ(w.get_title().raw(), "Camera");
    app->activate();
    EXPECT_EQ(app->get_windows().size(), 1u);
    w.close();
  });
  std::string name = "flarn-photobooth";
  char* argv[] = {name.data(), nullptr};
  EXPECT_EQ(app->run(1, argv), 0);
  EXPECT_EQ(made, 1);
}
