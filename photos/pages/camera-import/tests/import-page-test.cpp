// The camera page when the camera cannot be read: a camera another program holds, and one whose
// library call fails, each told to the user once, with no tiles left.
#include "photos/pages/camera-import/import-page.h"

#include <glib/gstdio.h>
#include <glibmm/fileutils.h>
#include <gtest/gtest.h>
#include <gtkmm/main.h>

#include "photos/camera/tests/disk-camera.h"
#include "photos/import/tests/import-fixture.h"

namespace {

class LockedCamera : public ImportTest::Library {
 protected:
  void SetUp() override {
    Library::SetUp();
    gtk_init(nullptr, nullptr);
    Gtk::Main::init_gtkmm_internals();
    load();
    dialogs = dir + "/dialogs";
    g_setenv("HALCYRA_PHOTOS_TEST_DIALOGS", dialogs.c_str(), TRUE);
  }
  void TearDown() override {
    CameraScan::set_camera_init_override({});
    Library::TearDown();
  }
  std::string read_dialogs() const {
    try {
      return Glib::file_get_contents(dialogs);
    } catch (const Glib::Error&) {
      return {};
    }
  }
  std::string dialogs;
};

TEST_F(LockedCamera, TheUserIsToldWhyNoFileIsShown) {
  struct Case {
    int init_result;
    const char* dialog;
    std::optional<std::string> page_message;
  };
  const Case cases[] = {
      {GP_ERROR_IO_LOCK,
       "Photos\tThe camera is locked by another application.  Lumbra can only access the camera when it's unlocked.  "
       "Please close any other application using the camera and try again.",
       "Please close any other application using the camera."},
      {GP_ERROR_IO, "Unable to fetch previews from the camera:\nI/O problem (-7)", std::nullopt},
  };
  const std::string card = dir + "/card";
  g_mkdir_with_parents((card + "/DCIM").c_str(), 0755);
  for (const Case& c : cases) {
    g_unlink(dialogs.c_str());
    CameraScan::set_camera_init_override([&](const GPhoto::CameraHandle&) { return c.init_result; });
    ImportPage page(disk_camera(card), "gphoto2://[disk:" + card + "]/", "Card", {});
    bool done = false, told = c.init_result != GP_ERROR_IO_LOCK;
    page.signal_idle_again().connect([&] { done = true; });
    page.signal_locked_handled().connect([&] { told = true; });
    page.ready();
    EXPECT_TRUE(page.is_busy());
    while (!done || !told) g_main_context_iteration(nullptr, TRUE);

    EXPECT_FALSE(page.is_busy());
    EXPECT_FALSE(page.is_refreshed());
    EXPECT_EQ(page.get_import_sources()->get_count(), 0);
    EXPECT_NE(read_dialogs().find(c.dialog), std::string::npos) << read_dialogs();
    EXPECT_EQ(page.get_checkerboard_layout().get_message(), c.page_message);
    EXPECT_EQ(page.get_refresh_message(), GPhoto::result_description(c.init_result));
  }
}

}  // namespace
