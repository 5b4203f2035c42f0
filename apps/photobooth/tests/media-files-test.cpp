/*
 * Checks where captured photos and videos are stored, how their files are named, and how the
 * stored mode string maps to an action type. The media tests first point the user folders at a
 * test home, then ask for paths and look at the disk, because building a name can also create the
 * folder. The settings test drives the mode and the action type in both directions and counts the
 * announcements.
 */
#include <gtest/gtest.h>

#include <set>

#include "apps/photobooth/core/backend-settings.h"
#include "apps/photobooth/core/media-files.h"
#include "booth-test-support.h"

using namespace Flarn;

TEST(MediaFiles, PhotosAndVideosGoToTheWebcamFolderOfTheirOwnKind) {
  std::string home = FlarnTest::configure_user_dirs();
  struct Case {
    bool video;
    std::string dir, ext;
  } cases[] = {{false, home + "/Pictures/Webcam", ".jpg"}, {true, home + "/Videos/Webcam", ".ogv"}};
  for (auto& c : cases) {
    EXPECT_EQ(Utils::get_media_directory(c.video), c.dir);
    // Must come before the build_media_filename call, which creates the folder; asking for the
    // directory alone leaves the disk untouched.
    EXPECT_FALSE(Glib::file_test(c.dir, Glib::FILE_TEST_EXISTS));
    EXPECT_EQ(Utils::build_media_filename("base", c.video), c.dir + "/base" + c.ext);
    EXPECT_TRUE(Glib::file_test(c.dir, Glib::FILE_TEST_IS_DIR)) << "the Webcam folder is made on first use";
  }
}

TEST(MediaFiles, AMissingPicturesFolderIsNotMade) {
  std::string home = FlarnTest::configure_user_dirs(false);
  // Only the side effect matters here, so the returned path is dropped.
  Utils::build_media_filename("base", false);
  EXPECT_FALSE(Glib::file_test(home + "/Pictures", Glib::FILE_TEST_EXISTS));
}

// A name already taken gets the counter; none is ever reused while its file exists.
TEST(MediaFiles, NewNamesCarryTheDateAndNeverClash) {
  FlarnTest::configure_user_dirs();
  // "2016-05-1214:03:27.jpg", optionally with "-N" before the extension.
  auto well_formed = [](const std::string& name) {
    const std::string shape = "dddd-dd-dddd:dd:dd";
    // The shape has 18 characters and the extension 4, so anything under 22 is refused before the
    // subtractions below could wrap around.
    if (name.size() < shape.size() + 4 || name.substr(name.size() - 4) != ".jpg") return false;
    for (size_t i = 0; i < shape.size(); ++i)
      if (shape[i] == 'd' ? !g_ascii_isdigit(name[i]) : name[i] != shape[i]) return false;
    // What stands between the date and the extension: "2016-05-1214:03:27-12.jpg" has 25
    // characters, which leaves 3, "-12".
    std::string rest = name.substr(shape.size(), name.size() - 4 - shape.size());
    return rest.empty() || (rest.size() > 1 && rest[0] == '-' &&
                            rest.find_first_not_of("0123456789", 1) == std::string::npos);
  };
  std::set<std::string> seen;
  for (int i = 0; i < 4; ++i) {
    std::string path = Utils::get_new_media_filename(false);
    EXPECT_TRUE(well_formed(Glib::path_get_basename(path))) << path;
    EXPECT_FALSE(Glib::file_test(path, Glib::FILE_TEST_EXISTS));
    EXPECT_TRUE(seen.insert(path).second) << path;
    // Occupies the name, so a further call within the same second has to find another.
    Glib::file_set_contents(path, "taken");
  }
  // Same base within one second: the counter is appended to the base name.
  std::string base = Utils::build_media_filename("2016-05-1214:03:27", false);
  Glib::file_set_contents(base, "x");
  std::string dir = Glib::path_get_dirname(base);
  Glib::file_set_contents(dir + "/2016-05-1214:03:27-1.jpg", "x");
  // This base already ends in "-2" and no such file exists, so it comes back with only the folder
  // and extension added.
  EXPECT_EQ(Utils::build_media_filename("2016-05-1214:03:27-2", false), dir + "/2016-05-1214:03:27-2.jpg");
}

TEST(BackendSettings, ModeGivesTheActionTypeAndAnnouncesIt) {
  Backend::Settings settings;
  EXPECT_EQ(settings.get_mode(), "photo");
  std::vector<Utils::ActionType> announced;
  settings.signal_action_type_changed().connect([&](Utils::ActionType t) { announced.push_back(t); });
  struct Case {
    const char* mode;
    Utils::ActionType type;
  } cases[] = {{"video", Utils::ActionType::VIDEO},
               {"photo", Utils::ActionType::PHOTO},
               {"Photo", Utils::ActionType::VIDEO},
               {"", Utils::ActionType::VIDEO}};
  for (auto& c : cases) {
    settings.set_mode(c.mode);
    EXPECT_EQ(settings.get_action_type(), c.type) << c.mode;
    EXPECT_EQ(settings.get_schema()->get_string("mode"), c.mode);
  }
  // One announcement per mode change, even from "Photo" to "", where the type stays VIDEO.
  EXPECT_EQ(announced.size(), 4u);
  settings.set_action_type(Utils::ActionType::PHOTO);
  EXPECT_EQ(settings.get_mode(), "photo");
  settings.set_action_type(Utils::ActionType::VIDEO);
  EXPECT_EQ(settings.get_mode(), "video");
}
