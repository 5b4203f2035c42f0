#include <clutter/clutter.h>
#define G_SETTINGS_ENABLE_BACKEND
#include <gio/gsettingsbackend.h>
#include <gdk/gdkkeysyms.h>
#include <gdkmm/pixbuf.h>
#include <glibmm/spawn.h>
#include <gtest/gtest.h>
#include <unistd.h>

#include <array>
#include <cstring>
#include <utility>

#include "apps/photobooth/src/flarn-application.h"
#include "apps/photobooth/src/main-window.h"
#include "booth-test-support.h"
#include "tests/support/case-alone.h"
#include "tests/support/gtk-input.h"
#include "tests/support/main-loop.h"

using Flarn::MainWindow;
using Halcyra::Test::run_until;

namespace {

// What `widget` draws, rendered by itself, so windows of other programs on the display cannot
// cover it.
Cairo::RefPtr<Cairo::ImageSurface> render(Gtk::Widget& widget) {
  auto surface = Cairo::ImageSurface::create(Cairo::FORMAT_RGB24, widget.get_allocated_width(),
                                             widget.get_allocated_height());
  auto cr = Cairo::Context::create(surface);
  gtk_widget_draw(widget.gobj(), cr->cobj());
  surface->flush();
  return surface;
}

// Pixel (x, y) of a rendering as red, green, blue.
std::array<int, 3> pixel(const Cairo::RefPtr<Cairo::ImageSurface>& surface, int x, int y) {
  const unsigned char* p = surface->get_data() + y * surface->get_stride() + x * 4;
  return {p[2], p[1], p[0]};
}

// The window as it draws itself (header bar included), kept as a PNG in the build's test output
// folder. It is rendered by the window, not grabbed from the display, which other tests' windows
// share; written aside and renamed, so parallel runs never leave a half-written file.
void screenshot(Gtk::Window& window, const std::string& name) {
  std::string dir = Glib::build_filename(Halcyra::Test::binary_dir(), "test-output");
  g_mkdir_with_parents(dir.c_str(), 0755);
  auto surface = Cairo::ImageSurface::create(Cairo::FORMAT_ARGB32, window.get_allocated_width(),
                                             window.get_allocated_height());
  auto cr = Cairo::Context::create(surface);
  gtk_widget_draw(GTK_WIDGET(window.gobj()), cr->cobj());
  std::string temp = Glib::build_filename(dir, "." + name + "." + std::to_string(getpid()));
  surface->write_to_png(temp);
  g_rename(temp.c_str(), Glib::build_filename(dir, name).c_str());
  auto shot = Gdk::Pixbuf::create_from_file(Glib::build_filename(dir, name));
  EXPECT_EQ(shot->get_width(), window.get_allocated_width());
}

// The display's stage as it was last painted, read back after a paint that the call asks for.
struct StageRead {
  Glib::RefPtr<Gdk::Pixbuf> picture;
};

void read_stage(ClutterStage* stage, gpointer data) {
  auto* read = static_cast<StageRead*>(data);
  if (read->picture) return;
  gfloat fw = 0, fh = 0;
  clutter_actor_get_size(CLUTTER_ACTOR(stage), &fw, &fh);
  int w = int(fw), h = int(fh);
  guchar* pixels = w > 0 && h > 0 ? clutter_stage_read_pixels(stage, 0, 0, w, h) : nullptr;
  if (!pixels) return;
  read->picture = Gdk::Pixbuf::create_from_data(pixels, Gdk::COLORSPACE_RGB, true, 8, w, h, w * 4)->copy();
  g_free(pixels);
}

Glib::RefPtr<Gdk::Pixbuf> stage_picture(Flarn::Widgets::CameraDisplay& display) {
  ClutterStage* stage = display.get_stage();
  StageRead read;
  gulong handler = g_signal_connect(stage, "after-paint", G_CALLBACK(read_stage), &read);
  clutter_actor_queue_redraw(CLUTTER_ACTOR(stage));
  run_until([&] { return bool(read.picture); });
  g_signal_handler_disconnect(stage, handler);
  return read.picture;
}

std::array<int, 3> pixel(const Glib::RefPtr<Gdk::Pixbuf>& picture, int x, int y) {
  const guint8* p = picture->get_pixels() + y * picture->get_rowstride() + x * picture->get_n_channels();
  return {p[0], p[1], p[2]};
}

// Written aside and renamed, so parallel runs never leave a half-written file.
void save_png(const Glib::RefPtr<Gdk::Pixbuf>& picture, const std::string& name) {
  std::string dir = Glib::build_filename(Halcyra::Test::binary_dir(), "test-output");
  g_mkdir_with_parents(dir.c_str(), 0755);
  std::string temp = Glib::build_filename(dir, "." + name + "." + std::to_string(getpid()));
  picture->save(temp, "png");
  g_rename(temp.c_str(), Glib::build_filename(dir, name).c_str());
}

// Whether `count` new frames reach the display from the player it draws.
bool frames_arrive(Flarn::Widgets::CameraDisplay& display, int count) {
  int frames = 0;
  gulong handler = g_signal_connect_swapped(display.get_drawn_player(), "new-frame",
                                            G_CALLBACK(+[](int* n) { ++*n; }), &frames);
  bool ok = run_until([&] { return frames >= count; });
  g_signal_handler_disconnect(display.get_drawn_player(), handler);
  return ok;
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

// Shows the window and waits for its camera page and a camera ready to capture (null when none).
Flarn::Widgets::CameraView* open_camera(MainWindow& window) {
  window.show_all();
  if (!run_until([&] { return window.get_stack().get_visible_child_name() == "camera"; })) return nullptr;
  auto* view = window.get_camera_view();
  return run_until([&] { return view->is_ready_for_capture(); }) ? view : nullptr;
}

// The element of the camera that feeds the view's player.
GstElement* camera_of(Flarn::Widgets::CameraView& view) {
  GstElement* source = nullptr;
  GstElement* camera = nullptr;
  g_object_get(clutter_gst_player_get_pipeline(view.get_player()), "camera-source", &source, nullptr);
  if (!source) return nullptr;
  g_object_get(source, "video-source", &camera, nullptr);
  gst_object_unref(source);
  return camera;
}

struct Window : ::testing::Test {
  void SetUp() override {
    FlarnTest::init();
    FlarnTest::set_fake_camera_unplugged(false);
    home = FlarnTest::configure_user_dirs();
  }
  void TearDown() override { FlarnTest::set_fake_camera_unplugged(false); }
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
  screenshot(window, "photobooth-no-device.png");
  // The alert's text is drawn on the page: the page is not one flat colour.
  auto drawn = render(*page);
  auto corner = pixel(drawn, 0, 0);
  bool marked = false;
  for (int y = 0; y < page->get_allocated_height() && !marked; y += 2)
    for (int x = 0; x < page->get_allocated_width() && !marked; x += 2) marked = pixel(drawn, x, y) != corner;
  EXPECT_TRUE(marked) << "the no-device page draws nothing";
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
  // The stage as painted: a 4:3 picture in the middle on black, the mirrored pattern blue at its top
  // left. It is kept in the test output beside the window's own rendering.
  auto& display = window.get_display();
  ASSERT_TRUE(run_until([&] { return display.has_frame() && !window.get_stack().get_transition_running(); }));
  // On a busy machine a paint may come between the frame's arrival and its first drawing: the stage
  // is read until the picture is on it.
  Glib::RefPtr<Gdk::Pixbuf> stage;
  int w = 0, h = 0, left = 0, top = 0;
  bool shown = run_until([&] {
    stage = stage_picture(display);
    if (!stage) return false;
    w = stage->get_width(), h = stage->get_height();
    double scale = std::min(w / 320.0, h / 240.0);
    left = int((w - 320 * scale) / 2), top = int((h - 240 * scale) / 2);
    return pixel(stage, left + 5, top + 5) != std::array<int, 3>{0, 0, 0};
  });
  ASSERT_TRUE(stage);
  save_png(stage, "photobooth-camera-stage.png");
  screenshot(window, "photobooth-camera.png");
  EXPECT_TRUE(shown) << "the picture is not drawn";
  EXPECT_EQ(w, display.get_widget().get_allocated_width());
  auto inside = pixel(stage, left + 5, top + 5);
  EXPECT_GT(inside[2], 150) << "blue";
  EXPECT_LT(inside[0], 100) << "red";
  auto right = pixel(stage, w - left - 5, top + 5);
  EXPECT_GT(right[0], 150) << "white at the right";
  if (left > 2) {
    EXPECT_EQ(pixel(stage, 1, h / 2), (std::array<int, 3>{0, 0, 0})) << "black beside the picture";
  } else if (top > 2) {
    EXPECT_EQ(pixel(stage, w / 2, 1), (std::array<int, 3>{0, 0, 0})) << "black above the picture";
  }

  // One photo at a time: the second click comes once the first is written.
  for (std::size_t n = 1; n <= 2; ++n) {
    ASSERT_TRUE(run_until([&] { return window.get_camera_view()->is_ready_for_capture(); }));
    header.get_take_button().clicked();
    ASSERT_TRUE(run_until([&] {
      auto names = FlarnTest::list_dir(home + "/Pictures/Webcam");
      return names.size() == n && std::all_of(names.begin(), names.end(), [&](const std::string& name) {
               GStatBuf st;
               return g_str_has_suffix(name.c_str(), ".jpg") &&
                      g_stat((home + "/Pictures/Webcam/" + name).c_str(), &st) == 0 && st.st_size > 0;
             });
    }));
  }
  ASSERT_TRUE(run_until([&] { return window.get_camera_view()->is_ready_for_capture(); }));

  header.get_mode_button().get_item(1).clicked();
  EXPECT_EQ(window.get_settings().get_mode(), "video");
  EXPECT_EQ(header.get_take_icon_name(), "view-list-video-symbolic");
  header.get_take_button().clicked();
  EXPECT_EQ(header.get_take_icon_name(), "media-playback-stop-symbolic");
  EXPECT_TRUE(window.get_camera_view()->is_recording_video());
  ASSERT_TRUE(run_until([&] { return window.get_camera_view()->get_recorded_duration() >= GST_SECOND / 2; }));
  bool saved = false;
  window.get_camera_view()->signal_video_saved().connect([&](const std::string&) { saved = true; });
  header.get_take_button().clicked();
  EXPECT_EQ(header.get_take_icon_name(), "view-list-video-symbolic");
  ASSERT_TRUE(run_until([&] { return saved; }));
  EXPECT_FALSE(window.get_camera_view()->is_recording_video());
  EXPECT_EQ(FlarnTest::list_dir(home + "/Videos/Webcam").size(), 1u);
}

bool same_pixels(const Cairo::RefPtr<Cairo::ImageSurface>& a, const Cairo::RefPtr<Cairo::ImageSurface>& b) {
  if (a->get_width() != b->get_width() || a->get_height() != b->get_height()) return false;
  for (int y = 0; y < a->get_height(); ++y)
    if (memcmp(a->get_data() + y * a->get_stride(), b->get_data() + y * b->get_stride(), a->get_width() * 4))
      return false;
  return true;
}

// What `image` draws, and what it would draw in the same place were its icon the theme's missing one.
std::pair<Cairo::RefPtr<Cairo::ImageSurface>, Cairo::RefPtr<Cairo::ImageSurface>> drawn_and_missing(
    Gtk::Image& image) {
  // A new icon is drawn once the image has been laid out again.
  EXPECT_TRUE(drawn_once(image));
  auto drawn = render(image);
  GIcon* icon = nullptr;
  GtkIconSize size = GTK_ICON_SIZE_BUTTON;
  gtk_image_get_gicon(image.gobj(), &icon, &size);
  Glib::RefPtr<const Gio::Icon> kept = Glib::wrap(icon, true);
  image.set_from_icon_name("image-missing", Gtk::IconSize(size));
  EXPECT_TRUE(drawn_once(image));
  auto missing = render(image);
  image.set(kept, Gtk::IconSize(size));
  return {drawn, missing};
}

// The take and mode buttons draw icons the installed theme has, and photo and video look apart.
TEST_F(Window, TheTakeAndModeButtonsDrawIconsOfTheInstalledTheme) {
  MainWindow window([] { return std::vector<Flarn::Widgets::CameraDevice>{}; });
  window.show_all();
  auto& header = window.get_header_bar();
  ASSERT_TRUE(run_until([&] { return header.get_mapped(); }));
  ASSERT_TRUE(drawn_once(header));
  screenshot(window, "photobooth-header.png");
  auto* take = dynamic_cast<Gtk::Image*>(header.get_take_button().get_image());
  auto* photo = dynamic_cast<Gtk::Image*>(header.get_mode_button().get_item(0).get_child());
  auto* video = dynamic_cast<Gtk::Image*>(header.get_mode_button().get_item(1).get_child());
  ASSERT_TRUE(take && photo && video);
  std::vector<Cairo::RefPtr<Cairo::ImageSurface>> shown;
  for (auto [name, image] : {std::pair{"take", take}, {"photo mode", photo}, {"video mode", video}}) {
    auto [drawn, missing] = drawn_and_missing(*image);
    EXPECT_FALSE(same_pixels(drawn, missing)) << name << " shows the missing-image icon";
    shown.push_back(drawn);
  }
  EXPECT_FALSE(same_pixels(shown[1], shown[2])) << "photo and video mode look the same";
  header.get_mode_button().get_item(1).clicked();
  ASSERT_EQ(header.get_take_icon_name(), "view-list-video-symbolic");
  auto [video_take, missing] = drawn_and_missing(*take);
  EXPECT_FALSE(same_pixels(video_take, missing)) << "the take button in video mode";
  EXPECT_FALSE(same_pixels(video_take, shown[0])) << "the take button looks the same in both modes";
}

// A photo or video that cannot be written is refused and the window says why; once the folder is
// back, the next photo is a JPEG and a recording works.
TEST_F(Window, AFailedWriteIsShownAndTheCameraWorksOnceTheFolderIsBack) {
  MainWindow window([] { return std::vector{FlarnTest::fake_camera()}; });
  auto* view = open_camera(window);
  ASSERT_TRUE(view);
  auto& header = window.get_header_bar();
  EXPECT_FALSE(window.get_notice().get_visible());

  ASSERT_EQ(g_rmdir((home + "/Pictures").c_str()), 0);
  EXPECT_FALSE(view->take_photo()) << "the press answers false";
  header.get_take_button().clicked();
  ASSERT_TRUE(run_until([&] { return window.get_notice().get_mapped(); }));
  EXPECT_NE(window.get_notice_text().raw().find("The photo could not be saved"), std::string::npos);
  EXPECT_NE(window.get_notice_text().raw().find(home + "/Pictures/Webcam"), std::string::npos)
      << window.get_notice_text();
  ASSERT_TRUE(drawn_once(window.get_notice()));
  screenshot(window, "photobooth-save-failed.png");

  // The folder is back: the next photo is written, and the notice goes.
  ASSERT_EQ(g_mkdir((home + "/Pictures").c_str(), 0700), 0);
  ASSERT_TRUE(view->is_ready_for_capture());
  header.get_take_button().clicked();
  ASSERT_TRUE(run_until([&] {
    auto names = FlarnTest::list_dir(home + "/Pictures/Webcam");
    return names.size() == 1 && !window.get_notice().get_visible();
  }));
  auto photo = Gdk::Pixbuf::create_from_file(home + "/Pictures/Webcam/" +
                                             FlarnTest::list_dir(home + "/Pictures/Webcam")[0]);
  EXPECT_EQ(photo->get_width(), 320);

  // Video mode with no videos folder: not recording, and said why; then with it, a recording.
  ASSERT_EQ(g_rmdir((home + "/Videos").c_str()), 0);
  header.get_mode_button().get_item(1).clicked();
  ASSERT_TRUE(run_until([&] { return view->is_ready_for_capture(); }));
  header.get_take_button().clicked();
  EXPECT_FALSE(view->is_recording_video());
  EXPECT_EQ(header.get_take_icon_name(), "view-list-video-symbolic");
  EXPECT_TRUE(window.get_notice().get_visible());
  EXPECT_NE(window.get_notice_text().raw().find("The video could not be saved"), std::string::npos);
  ASSERT_EQ(g_mkdir((home + "/Videos").c_str(), 0700), 0);
  bool saved = false;
  view->signal_video_saved().connect([&](const std::string&) { saved = true; });
  header.get_take_button().clicked();
  EXPECT_EQ(header.get_take_icon_name(), "media-playback-stop-symbolic");
  ASSERT_TRUE(run_until([&] { return view->get_recorded_duration() >= GST_SECOND / 2; }));
  header.get_take_button().clicked();
  ASSERT_TRUE(run_until([&] { return saved; }));
  EXPECT_EQ(FlarnTest::list_dir(home + "/Videos/Webcam").size(), 1u);
  EXPECT_FALSE(window.get_notice().get_visible());
  // The picture goes on after the recording; it does not freeze on its last frame.
  EXPECT_TRUE(frames_arrive(window.get_display(), 10));
}

// A camera that stops sending pictures in the middle of a recording: the window says the video was
// not saved, the picture comes back, and the next recording works.
TEST_F(Window, ACameraThatStopsWhileRecordingIsShownAndThePictureComesBack) {
  MainWindow window([] { return std::vector{FlarnTest::fake_camera()}; });
  auto* view = open_camera(window);
  ASSERT_TRUE(view);
  auto& header = window.get_header_bar();
  header.get_mode_button().get_item(1).clicked();
  header.get_take_button().clicked();
  ASSERT_TRUE(view->is_recording_video());
  ASSERT_TRUE(run_until([&] { return view->get_recorded_duration() >= GST_SECOND / 4; }));

  // The camera's stream ends, as when it is unplugged.
  GstElement* camera = camera_of(*view);
  ASSERT_TRUE(camera);
  gst_element_send_event(camera, gst_event_new_eos());
  gst_object_unref(camera);
  ASSERT_TRUE(run_until([&] { return window.get_notice().get_mapped(); }));
  EXPECT_NE(window.get_notice_text().raw().find("The video could not be saved"), std::string::npos)
      << window.get_notice_text();
  EXPECT_EQ(header.get_take_icon_name(), "view-list-video-symbolic");

  ASSERT_TRUE(run_until([&] { return view->is_ready_for_capture(); }));
  EXPECT_EQ(window.get_display().get_drawn_player(), view->get_player());
  EXPECT_TRUE(frames_arrive(window.get_display(), 10)) << "the picture is back";
  std::string saved;
  view->signal_video_saved().connect([&](const std::string& path) { saved = path; });
  header.get_take_button().clicked();
  ASSERT_TRUE(view->is_recording_video());
  ASSERT_TRUE(run_until([&] { return view->get_recorded_duration() >= GST_SECOND / 2; }));
  header.get_take_button().clicked();
  ASSERT_TRUE(run_until([&] { return !saved.empty(); }));
  GStatBuf st;
  ASSERT_EQ(g_stat(saved.c_str(), &st), 0);
  EXPECT_GT(st.st_size, 0);
  EXPECT_FALSE(window.get_notice().get_visible());
}

// A camera that stops outside a recording, by the end of its stream or by an error, and stays away for
// a while: the window does not go on showing its last frame as live but says so, with the controls
// off, and shows the camera again once it works, taking photos.
TEST_F(Window, ACameraThatStopsOutsideRecordingIsShownAndThePictureComesBackWithIt) {
  struct Stop {
    const char* how;
    void (*stop)(GstElement* camera);
  };
  const Stop stops[] = {
      {"its stream ends", [](GstElement* camera) { gst_element_send_event(camera, gst_event_new_eos()); }},
      {"it reports an error",
       [](GstElement* camera) {
         GError* error = g_error_new_literal(GST_RESOURCE_ERROR, GST_RESOURCE_ERROR_READ, "Device gone");
         gst_element_post_message(camera, gst_message_new_error(GST_OBJECT(camera), error, nullptr));
         g_error_free(error);
       }},
  };
  int round = 0;
  for (const Stop& stop : stops) {
    SCOPED_TRACE(stop.how);
    MainWindow window([] { return std::vector{FlarnTest::fake_camera()}; });
    auto* view = open_camera(window);
    ASSERT_TRUE(view);
    view->set_retry_interval(10);
    auto& header = window.get_header_bar();
    ASSERT_TRUE(frames_arrive(window.get_display(), 2));

    FlarnTest::set_fake_camera_unplugged(true);
    GstElement* camera = camera_of(*view);
    ASSERT_TRUE(camera);
    stop.stop(camera);
    gst_object_unref(camera);
    ASSERT_TRUE(run_until([&] {
      return window.get_notice().get_mapped() && window.get_stack().get_visible_child_name() == "loading";
    }));
    EXPECT_NE(window.get_notice_text().raw().find("The camera stopped sending pictures"), std::string::npos)
        << window.get_notice_text();
    EXPECT_EQ(window.get_loading_view().get_status(), "Connecting to \"Fake Camera\"…");
    EXPECT_FALSE(header.get_take_button().is_sensitive());
    EXPECT_FALSE(header.get_mode_button().is_sensitive());
    // Tried again and again while it is away, and still said so.
    int tries = 0;
    sigc::connection counted = view->signal_player_replaced().connect([&] { ++tries; });
    ASSERT_TRUE(run_until([&] { return tries >= 3 && !window.get_stack().get_transition_running(); }));
    counted.disconnect();
    EXPECT_EQ(window.get_stack().get_visible_child_name(), "loading");
    EXPECT_TRUE(window.get_notice().get_visible());
    EXPECT_FALSE(view->is_ready_for_capture());
    ASSERT_TRUE(drawn_once(window));
    screenshot(window, "photobooth-camera-lost-" + std::to_string(round++) + ".png");

    FlarnTest::set_fake_camera_unplugged(false);
    ASSERT_TRUE(run_until([&] {
      return window.get_stack().get_visible_child_name() == "camera" &&
             header.get_take_button().is_sensitive() && !window.get_notice().get_visible();
    }));
    EXPECT_TRUE(header.get_mode_button().is_sensitive());
    EXPECT_EQ(window.get_display().get_drawn_player(), view->get_player());
    EXPECT_TRUE(frames_arrive(window.get_display(), 10)) << "the picture is back";
    ASSERT_TRUE(run_until([&] { return view->is_ready_for_capture(); }));
    header.get_take_button().clicked();
    ASSERT_TRUE(run_until(
        [&] { return FlarnTest::list_dir(home + "/Pictures/Webcam").size() == std::size_t(round); }));
  }
}

// The window's own search goes through the camera manager: with no camera on the machine it ends on
// the no-device page, with one it makes the camera view.
TEST_F(Window, TheSystemsCameraManagerDecidesThePage) {
  MainWindow window;
  window.show_all();
  ASSERT_TRUE(run_until([&] {
    return window.get_camera_view() || window.get_stack().get_visible_child_name() == "no-device";
  }));
  if (Flarn::Widgets::find_camera_devices().empty()) {
    EXPECT_EQ(window.get_camera_view(), nullptr);
  } else {
    EXPECT_EQ(window.get_stack().get_visible_child_name(), "loading");
  }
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
  // GIO keeps the backend it chose at the first use of settings in the process.
  GSettingsBackend* backend = g_settings_backend_get_default();
  const bool on_disk = std::string(G_OBJECT_TYPE_NAME(backend)) == "GKeyfileSettingsBackend";
  g_object_unref(backend);
  // An earlier case chose the settings backend, and a restart would find nothing on disk: a process
  // of its own.
  if (!on_disk) return Halcyra::Test::run_case_alone();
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
