// The Cameras section follows the camera table's announcements: shown only with a camera, ordered by
// name and then by port, with the fallback name and icon; a camera that appears is shown, once the
// desktop's mount of it is gone.
#include <giomm/themedicon.h>
#include <glib/gstdio.h>
#include <glibmm/fileutils.h>
#include <gtest/gtest.h>

#include "photos/camera/tests/fake-mount.h"
#include "photos/library/camera-branch.h"
#include "photos/pages/camera-import/import-page.h"
#include "tests/support/gtk-input.h"
#include "tests/support/test-env.h"

namespace {

DiscoveredCameraPtr camera(const std::string& port, const std::string& name) {
  return std::make_shared<DiscoveredCamera>(nullptr, CameraTable::get_port_uri(port), name);
}

// The branch's rows from top to bottom, each as name, space and URI, so that one comparison checks
// order, names and ports. A branch without children gives an empty list.
std::vector<std::string> rows(CameraBranch& branch) {
  std::vector<std::string> out;
  if (auto children = branch.get_children(*branch.get_root()))
    for (const auto& entry : *children) {
      // A cast to a reference throws on an entry of another kind, so a foreign row fails the test
      // instead of being skipped.
      auto& camera_entry = dynamic_cast<CameraSidebarEntry&>(*entry);
      out.push_back(camera_entry.get_sidebar_name() + " " + camera_entry.get_uri());
    }
  return out;
}

TEST(CameraBranch, FollowsTheTableInNameThenPortOrder) {
  CameraTable& table = CameraTable::get_instance();
  CameraBranch branch;
  EXPECT_FALSE(branch.get_show_branch());
  EXPECT_TRUE(branch.is_auto_open_on_new_child());

  auto second = camera("usb:002,001", "Same");
  auto first = camera("usb:001,009", "Same");
  auto nameless = camera("disk:/media/card", "");
  // Announced in the reverse of the expected order, so the rows cannot match by order of arrival.
  // The camera without a name sorts as "Camera", before "Same"; the two equal names are then
  // decided by port, 001 before 002.
  for (const auto& c : {second, first, nameless}) table.signal_camera_added().emit(c);
  EXPECT_TRUE(branch.get_show_branch());
  EXPECT_EQ(rows(branch), (std::vector<std::string>{"Camera gphoto2://[disk:/media/card]/", "Same gphoto2://[usb:001,009]/",
                                                    "Same gphoto2://[usb:002,001]/"}));
  auto entry = branch.get_entry_for_camera(nameless);
  ASSERT_TRUE(entry);
  auto icon = Glib::RefPtr<Gio::ThemedIcon>::cast_dynamic(entry->get_sidebar_icon());
  ASSERT_TRUE(icon);
  const std::vector<Glib::ustring> names = icon->get_names();
  ASSERT_FALSE(names.empty());
  // Only the first name counts here, as a themed icon can carry further names to fall back on.
  EXPECT_EQ(names.front(), "camera-photo");

  // Leaves one of the two cameras called "Same", which shows that removal goes by the camera and
  // not by its name.
  for (const auto& c : {first, nameless}) table.signal_camera_removed().emit(c);
  EXPECT_EQ(rows(branch), std::vector<std::string>{"Same gphoto2://[usb:002,001]/"});
  EXPECT_FALSE(branch.get_entry_for_camera(first));
  table.signal_camera_removed().emit(second);
  EXPECT_FALSE(branch.get_show_branch());
  CameraTable::reset_instance_for_tests();
}

// Each case announces one camera to a new branch, answers the mount lookup with a fake, and
// compares three results: the unmounts asked of the camera's mount, the page switched to, and the
// message shown.
TEST(CameraBranch, ShowsACameraThatAppearsOnceItsMountIsAskedToGo) {
  struct Case {
    const char* uri;
    bool mounted;
    // Another unmount of the page is under way when the camera appears.
    bool page_busy;
    // Counts requests to the camera's own mount only. The busy case expects 0 although the other
    // mount is being unmounted.
    int unmounts;
    bool switched;
  };
  const Case cases[] = {
      {"gphoto2://[usb:001,004]/", false, false, 0, true},
      {"gphoto2://[usb:001,004]/", true, false, 1, true},
      // A card seen as a folder of files stays mounted.
      {"file:///media/card/", true, false, 0, true},
      {"gphoto2://[usb:001,004]/", true, true, 0, false},
  };
  Halcyra::Test::init_gtk();
  // Names a file that does not exist yet; the test reads from it the text of the dialogs shown.
  const std::string dialogs = Halcyra::Test::make_temp_subdir("camera-branch") + "/dialogs";
  g_setenv("HALCYRA_PHOTOS_TEST_DIALOGS", dialogs.c_str(), TRUE);
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string(c.uri) + (c.mounted ? " mounted" : "") + (c.page_busy ? " busy" : ""));
    CameraBranch branch;
    std::vector<Page*> switched;
    branch.switch_to_new_cameras([&](Page& page) { switched.push_back(&page); });
    auto plugged = std::make_shared<DiscoveredCamera>(nullptr, c.uri, "Camera");
    auto mount = std::make_shared<FakeMount>(), other = std::make_shared<FakeMount>();
    // Kept mounted: a camera without the camera library is not read afterwards.
    mount->failure = other->failure = "kept";
    bool looked_up = false;
    // Stands in for the desktop's mount lookup. It captures the case's locals by reference, so it
    // must be replaced before they go out of scope.
    CameraMounts::set_lookup_for_tests([&](const std::string& uri, CameraMounts::Found found) {
      EXPECT_EQ(uri, c.uri);
      looked_up = true;
      // Starts the other unmount during the lookup, so the page is already busy when the answer
      // arrives. This needs the camera's entry to be in the branch before the lookup is made.
      if (c.page_busy) static_cast<ImportPage&>(branch.get_entry_for_camera(plugged)->get_page()).unmount_camera(other);
      found(c.mounted ? mount : nullptr);
    });
    // Text left by an earlier case would otherwise be taken for this one's. On the first pass
    // there is no file, and the failed unlink does not matter.
    g_unlink(dialogs.c_str());
    CameraTable::get_instance().signal_camera_added().emit(plugged);

    // Without this, a lookup that never ran would also skip the URI check inside it, unnoticed.
    EXPECT_TRUE(looked_up);
    EXPECT_EQ(mount->unmounts, c.unmounts);
    auto entry = branch.get_entry_for_camera(plugged);
    ASSERT_TRUE(entry);
    // Compares the whole list, so switching twice or to another page fails as well.
    EXPECT_EQ(switched, c.switched ? std::vector<Page*>{&entry->get_page()} : std::vector<Page*>{});
    std::string told;
    if (g_file_test(dialogs.c_str(), G_FILE_TEST_EXISTS)) told = Glib::file_get_contents(dialogs);
    // The message must appear exactly when the branch did not switch: in the busy case, and in
    // none of the others.
    EXPECT_EQ(told.find("Unable to unmount the camera at this time.") != std::string::npos, !c.switched) << told;
    // The unmounts under way end before the page does.
    while (g_main_context_iteration(nullptr, FALSE)) {
    }
    // Removes the lookup while the locals it refers to still exist.
    CameraMounts::set_lookup_for_tests({});
  }
  // The table is shared by the whole process; it is reset once the branches of all cases are gone,
  // so later tests start with a new one.
  CameraTable::reset_instance_for_tests();
}

}  // namespace
