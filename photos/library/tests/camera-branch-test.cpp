// The Cameras section follows the camera table's announcements: shown only with a camera, ordered by
// name and then by port, with the fallback name and icon.
#include <giomm/themedicon.h>
#include <gtest/gtest.h>

#include "photos/library/camera-branch.h"

namespace {

DiscoveredCameraPtr camera(const std::string& port, const std::string& name) {
  return std::make_shared<DiscoveredCamera>(nullptr, CameraTable::get_port_uri(port), name);
}

std::vector<std::string> rows(CameraBranch& branch) {
  std::vector<std::string> out;
  if (auto children = branch.get_children(*branch.get_root()))
    for (const auto& entry : *children) {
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
  EXPECT_EQ(names.front(), "camera-photo");

  for (const auto& c : {first, nameless}) table.signal_camera_removed().emit(c);
  EXPECT_EQ(rows(branch), std::vector<std::string>{"Same gphoto2://[usb:002,001]/"});
  EXPECT_FALSE(branch.get_entry_for_camera(first));
  table.signal_camera_removed().emit(second);
  EXPECT_FALSE(branch.get_show_branch());
  CameraTable::reset_instance_for_tests();
}

}  // namespace
