// The camera layer: paths on a camera, the USB port rule, the end of a preview's JPEG stream, and
// the camera table finding a mounted card and losing it again.
#include <gtest/gtest.h>
#include <glibmm/main.h>
#include <sched.h>
#include <sys/mount.h>

#include "photos/camera/camera-table.h"
#include "photos/camera/import-source.h"
#include "photos/camera/tests/disk-camera.h"
#include "tests/support/test-env.h"

namespace {

TEST(CameraPaths, AppendPathJoinsWithOneSlash) {
  const std::tuple<const char*, const char*, const char*> cases[] = {
      {"/", "/DCIM", "/DCIM"},
      {"/store_00010001", "/DCIM", "/store_00010001/DCIM"},
      {"/DCIM", "100CANON", "/DCIM/100CANON"},
      {"/store/", "/DCIM", "/store/DCIM"},
      {"/store//", "/DCIM", "/store/DCIM"},
      {"/store/", "DCIM", "/store/DCIM"},
  };
  for (const auto& [base, addition, joined] : cases)
    EXPECT_EQ(CameraPaths::append_path(base, addition), joined) << base << " + " << addition;
}

TEST(CameraTable, PortUrisAndDevicePaths) {
  EXPECT_EQ(CameraTable::get_port_uri("usb:001,004"), "gphoto2://[usb:001,004]/");
  EXPECT_EQ(CameraTable::get_port_path("usb:001,004"), "/dev/bus/usb/001/004");
  EXPECT_EQ(CameraTable::get_port_path("disk:/media/card"), std::nullopt);
}

TEST(CameraTable, UsbPortRule) {
  struct Case {
    int count;
    std::vector<std::string> usb;
    const char* port;
    std::optional<std::string> expected;
  };
  const Case cases[] = {
      // One camera and one device: the device manager's port, whatever the library said.
      {1, {"usb:001,004"}, "usb:", "usb:001,004"},
      {2, {"usb:001,004", "usb:002,007"}, "usb:", std::nullopt},
      // Numbers compare as numbers; the detected port stays as it was.
      {2, {"usb:001,004", "usb:002,007"}, "usb:2,7", "usb:2,7"},
      {2, {"usb:001,004", "usb:002,007"}, "usb:3,1", std::nullopt},
      {2, {"usb:001,004", "usb:garbage"}, "usb:1,4", "usb:1,4"},
      {1, {}, "usb:x", std::nullopt},
  };
  for (const auto& c : cases) EXPECT_EQ(CameraTable::usb_esp(c.count, c.usb, c.port), c.expected) << c.port;
}

TEST(Preview, TheStreamEndsAtTheLastEndOfImageMarkerNearTheEnd) {
  auto bytes_with_marker = [](size_t count, std::optional<size_t> at) {
    std::vector<uint8_t> bytes(count, 0x11);
    if (at) {
      bytes[*at] = 0xFF;
      bytes[*at + 1] = 0xD9;
    }
    return bytes;
  };
  EXPECT_EQ(GPhoto::preview_stream_length(bytes_with_marker(40, 33)), 35u);
  EXPECT_EQ(GPhoto::preview_stream_length(bytes_with_marker(32, 20)), 32u);
  EXPECT_EQ(GPhoto::preview_stream_length(bytes_with_marker(100, 100 - 32)), 100u);
  EXPECT_EQ(GPhoto::preview_stream_length(bytes_with_marker(100, 100 - 31)), 71u);
  EXPECT_EQ(GPhoto::preview_stream_length(bytes_with_marker(100, std::nullopt)), 100u);
}

TEST(GPhotoFiles, NamesTooLongForTheCameraGiveNoInformationAndNoError) {
  const std::string card = Halcyra::Test::make_temp_subdir("card");
  g_mkdir_with_parents((card + "/DCIM").c_str(), 0755);
  auto camera = disk_camera(card);
  GPhoto::ContextWrapper context;
  GPhoto::FileInfo info;
  info.file.size = 99;
  EXPECT_FALSE(GPhoto::get_info(context, *camera, std::string(256, 'd'), "a.jpg", info));
  EXPECT_EQ(info.file.size, 0u);
  EXPECT_FALSE(GPhoto::get_info(context, *camera, "/DCIM", std::string(60, 'a') + ".jpg", info));
  // A missing file is the library's error, in our domain.
  try {
    GPhoto::get_info(context, *camera, "/DCIM", "missing.jpg", info);
    ADD_FAILURE() << "no error";
  } catch (const Glib::Error& error) {
    EXPECT_TRUE(GPhoto::error_domain().matches(error, 0));
    const std::string message = error.what();
    EXPECT_NE(message.find("Error retrieving file information for /DCIM/missing.jpg"), std::string::npos) << message;
  }
}

// A card appears when it is mounted and leaves when it is unmounted, once each.
TEST(CameraTable, AMountedCardIsAddedOnceAndRemovedWhenItGoes) {
  ASSERT_EQ(unshare(CLONE_NEWNS), 0) << g_strerror(errno);
  ASSERT_EQ(mount("none", "/", nullptr, MS_REC | MS_PRIVATE, nullptr), 0);
  const std::string card = Halcyra::Test::make_temp_subdir("card");
  g_mkdir_with_parents((card + "/DCIM").c_str(), 0755);

  CameraTable& table = CameraTable::get_instance();
  std::vector<std::string> events;
  table.signal_camera_added().connect([&](const DiscoveredCameraPtr& c) { events.push_back("+" + c->uri); });
  table.signal_camera_removed().connect([&](const DiscoveredCameraPtr& c) { events.push_back("-" + c->uri); });
  // The first scan follows creation by half a second, on the camera worker.
  auto main_loop = Glib::MainLoop::create();
  table.signal_scan_done().connect([&] { main_loop->quit(); });
  main_loop->run();
  EXPECT_EQ(table.get_count(), 0);

  ASSERT_EQ(mount(card.c_str(), card.c_str(), nullptr, MS_BIND, nullptr), 0);
  table.update_camera_table();
  table.update_camera_table();
  const std::string uri = "gphoto2://[disk:" + card + "]/";
  EXPECT_EQ(events, std::vector<std::string>{"+" + uri});
  auto camera = table.get_for_uri(uri);
  ASSERT_TRUE(camera);
  EXPECT_EQ(camera->display_name, "Mass Storage Camera");
  EXPECT_FALSE(camera->icon);

  ASSERT_EQ(umount(card.c_str()), 0);
  table.update_camera_table();
  EXPECT_EQ(events, (std::vector<std::string>{"+" + uri, "-" + uri}));
  EXPECT_EQ(table.get_count(), 0);
  CameraTable::reset_instance_for_tests();
}

}  // namespace
