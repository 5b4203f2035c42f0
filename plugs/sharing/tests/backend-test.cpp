// The media server's configuration and autostart files, read back as key files, and the real media
// server started through bus activation and shut down over the session bus.
#include <glibmm/fileutils.h>
#include <glibmm/keyfile.h>
#include <glibmm/miscutils.h>
#include <gtest/gtest.h>

#include "rygel-config-file.h"
#include "rygel-fixture.h"
#include "rygel-startup-manager.h"
#include "tests/support/case-alone.h"
#include "tests/support/log-capture.h"
#include "tests/support/main-loop.h"
#include "tests/support/test-env.h"

namespace {

using Halcyra::Test::LogCapture;
using Sharing::Backend::RygelConfigFile;
using Sharing::Backend::RygelStartupManager;

std::string config_path() { return Glib::build_filename(Glib::get_user_config_dir(), "rygel.conf"); }

std::vector<std::string> groups_of(const Glib::KeyFile& file) {
  std::vector<std::string> out;
  for (const auto& g : file.get_groups()) out.push_back(g);
  return out;
}

std::vector<std::string> keys_of(const Glib::KeyFile& file, const char* group) {
  std::vector<std::string> out;
  for (const auto& k : file.get_keys(group)) out.push_back(k);
  return out;
}

TEST(RygelConfigFile, ANewConfigurationSharesEverythingAndIsWrittenOnlyAtTheFirstSave) {
  LogCapture::install(true);
  RygelConfigFile config;
  EXPECT_TRUE(config.is_valid());
  for (const char* id : {"music", "videos", "pictures"}) EXPECT_TRUE(config.get_media_type_enabled(id)) << id;
  EXPECT_EQ(config.get_media_type_folder("music"), "@MUSIC@");
  EXPECT_EQ(config.get_media_type_folder("videos"), "@VIDEOS@");
  EXPECT_EQ(config.get_media_type_folder("pictures"), "@PICTURES@");
  EXPECT_EQ(config.get_media_type_folder("documents"), "");
  EXPECT_FALSE(Glib::file_test(config_path(), Glib::FILE_TEST_EXISTS));

  config.set_media_type_enabled("videos", false);
  config.set_media_type_folder("music", "/srv/music");
  ASSERT_TRUE(config.save());
  Glib::KeyFile written;
  written.load_from_file(config_path());
  EXPECT_EQ(groups_of(written), (std::vector<std::string>{"general", "GstMediaEngine", "Renderer", "Tracker",
                                                          "MediaExport", "Playbin"}));
  EXPECT_EQ(keys_of(written, "general"),
            (std::vector<std::string>{"upnp-enabled", "enable-transcoding", "video-upload-folder",
                                      "music-upload-folder", "picture-upload-folder", "media-engine",
                                      "interface", "port", "log-level", "allow-upload", "allow-deletion"}));
  EXPECT_EQ(keys_of(written, "MediaExport"),
            (std::vector<std::string>{"enabled", "title", "uris", "extract-metadata", "monitor-changes",
                                      "monitor-grace-timeout", "virtual-folders"}));
  // Devices on the network may neither write into nor delete from the shared folders.
  EXPECT_FALSE(written.get_boolean("general", "allow-upload"));
  EXPECT_FALSE(written.get_boolean("general", "allow-deletion"));
  EXPECT_EQ(written.get_value("general", "log-level"), "*:4");
  EXPECT_EQ(written.get_value("general", "interface"), "");
  EXPECT_EQ(written.get_integer("general", "port"), 0);
  EXPECT_EQ(written.get_value("GstMediaEngine", "transcoders"), "mp3;lpcm;mp2ts;wmv;aac;avc;");
  EXPECT_EQ(written.get_integer("Renderer", "image-timeout"), 15);
  EXPECT_EQ(written.get_value("Tracker", "title"), "@HOSTNAME@: @REALNAME@");
  EXPECT_FALSE(written.get_boolean("Tracker", "strict-sharing"));
  EXPECT_FALSE(written.get_boolean("Tracker", "share-videos"));
  EXPECT_TRUE(written.get_boolean("Tracker", "share-music"));
  EXPECT_EQ(written.get_value("MediaExport", "uris"), "/srv/music;@VIDEOS@;@PICTURES@;");
  EXPECT_EQ(written.get_value("Playbin", "title"), "Audio/Video playback on @HOSTNAME@");

  // What was saved is what a new object reads.
  RygelConfigFile again;
  EXPECT_FALSE(again.get_media_type_enabled("videos"));
  EXPECT_EQ(again.get_media_type_folder("music"), "/srv/music");
}

// A file the user has that cannot be used is never written over, whatever is changed.
TEST(RygelConfigFile, AnUnusableFileIsLeftByteForByte) {
  LogCapture::install(true);
  struct Case {
    const char* name;
    const char* text;
    const char* warning;
  };
  for (const Case& c : {
           Case{"not a key file", "[general\nupnp-enabled=true\n\x01\x02 garbage",
                "Loading configuration file"},
           Case{"no shared folders", "# mine\n[Tracker]\nshare-music=true\n[MediaExport]\nenabled=true\n",
                "Reading configuration file"},
       }) {
    SCOPED_TRACE(c.name);
    LogCapture::clear();
    Glib::file_set_contents(config_path(), c.text);
    RygelConfigFile config;
    EXPECT_FALSE(config.is_valid());
    EXPECT_TRUE(LogCapture::contains(c.warning, G_LOG_LEVEL_WARNING));
    EXPECT_FALSE(config.get_media_type_enabled("music"));
    EXPECT_EQ(config.get_media_type_folder("music"), "");
    config.set_media_type_enabled("music", false);
    config.set_media_type_folder("music", "/srv/music");
    EXPECT_FALSE(config.save());
    EXPECT_TRUE(
        LogCapture::contains("wasn't valid. Saving isn't allowed to prevent overwriting a broken rygel.conf.",
                             G_LOG_LEVEL_WARNING));
    EXPECT_EQ(Glib::file_get_contents(config_path()), c.text);
  }
}

TEST(RygelConfigFile, FoldersAreKeptByPositionAndTheListBecomesThree) {
  LogCapture::install(true);
  Glib::file_set_contents(config_path(),
                          "# kept\n[Tracker]\nshare-music=false\n[MediaExport]\nuris=/m;/v;/p;/x;/y;\n");
  RygelConfigFile config;
  ASSERT_TRUE(config.is_valid());
  EXPECT_EQ(config.get_media_type_folder("pictures"), "/p");
  EXPECT_FALSE(config.get_media_type_enabled("music"));
  // A missing key reads as not shared, with a warning.
  EXPECT_FALSE(config.get_media_type_enabled("videos"));
  EXPECT_TRUE(LogCapture::contains("Reading configuration file failed:", G_LOG_LEVEL_WARNING));
  config.set_media_type_folder("videos", "/new videos");
  ASSERT_TRUE(config.save());
  Glib::KeyFile written;
  written.load_from_file(config_path(), Glib::KEY_FILE_KEEP_COMMENTS);
  EXPECT_EQ(written.get_value("MediaExport", "uris"), "/m;/new videos;/p;");
  EXPECT_NE(Glib::file_get_contents(config_path()).find("# kept"), std::string::npos);

  // A short list: the missing ones are empty, and setting one fills the list to three.
  Glib::file_set_contents(config_path(), "[MediaExport]\nuris=/m;/v;\n");
  RygelConfigFile short_list;
  EXPECT_EQ(short_list.get_media_type_folder("pictures"), "");
  short_list.set_media_type_folder("music", "/n");
  EXPECT_EQ(short_list.get_media_type_folder("videos"), "/v");
  ASSERT_TRUE(short_list.save());
  written.load_from_file(config_path());
  EXPECT_EQ(written.get_value("MediaExport", "uris"), "/n;/v;;");

  // A folder name that is not UTF-8 is kept as a URI, so the file still loads.
  short_list.set_media_type_folder("videos", "/srv/vid\xe9os");
  ASSERT_TRUE(short_list.save());
  RygelConfigFile reread;
  ASSERT_TRUE(reread.is_valid());
  EXPECT_EQ(reread.get_media_type_folder("videos"), "file:///srv/vid%E9os");
  EXPECT_EQ(reread.get_media_type_folder("music"), "/n");
}

std::string autostart_path() {
  return Glib::build_filename(Glib::get_user_config_dir(), "autostart", "rygel.desktop");
}

// The real media server, on this case's session bus: the bus starts it for the files this case's
// configuration folder holds, so the case must have the folders the bus was given.
TEST(RygelStartupManager, EnablingStartsTheServerAndWritesTheEntryDisablingShutsItDown) {
  // The bus has another case's folders: a process of its own, on a bus started in this case's.
  if (!Halcyra::Test::in_process_environment()) return Halcyra::Test::run_case_alone({"dbus-run-session", "--"});
  LogCapture::install(true);
  SharingTest::ServerGuard guard;
  RygelStartupManager manager;
  EXPECT_EQ(manager.autostart_path(), autostart_path());
  EXPECT_TRUE(Glib::file_test(Glib::path_get_dirname(autostart_path()), Glib::FILE_TEST_IS_DIR));
  EXPECT_FALSE(manager.get_service_enabled());

  // Shutting down a server that is not running warns and does not start it.
  Halcyra::Test::run_task(manager.set_service_enabled(false));
  EXPECT_TRUE(LogCapture::contains("Shutting media server down failed:", G_LOG_LEVEL_WARNING));
  Halcyra::Test::drain_main_loop();
  EXPECT_FALSE(SharingTest::server_running());
  EXPECT_FALSE(manager.get_service_enabled());
  ASSERT_TRUE(Glib::file_test(autostart_path(), Glib::FILE_TEST_EXISTS));
  Glib::file_set_contents(autostart_path(),
                          "# the user's note\n" + Glib::file_get_contents(autostart_path()));

  Halcyra::Test::run_task(manager.set_service_enabled(true));
  ASSERT_TRUE(SharingTest::wait_for_owner(true));
  EXPECT_TRUE(manager.get_service_enabled());
  // Before its object is on the bus the server cannot hear "Shutdown".
  ASSERT_TRUE(SharingTest::wait_for_server_object());
  Glib::KeyFile entry;
  entry.load_from_file(autostart_path(), Glib::KEY_FILE_KEEP_COMMENTS);
  EXPECT_EQ(keys_of(entry, "Desktop Entry"),
            (std::vector<std::string>{"Name", "Comment", "Exec", "Icon", "Type", "NoDisplay",
                                      "X-GNOME-Autostart-enabled"}));
  EXPECT_EQ(entry.get_value("Desktop Entry", "Name"), "Rygel Server");
  EXPECT_EQ(entry.get_value("Desktop Entry", "Comment"), "Starts the media server at user login");
  EXPECT_EQ(entry.get_value("Desktop Entry", "Exec"), "rygel");
  EXPECT_EQ(entry.get_value("Desktop Entry", "Icon"), "applications-multimedia");
  EXPECT_EQ(entry.get_value("Desktop Entry", "Type"), "Application");
  EXPECT_EQ(entry.get_value("Desktop Entry", "NoDisplay"), "true");
  EXPECT_EQ(entry.get_value("Desktop Entry", "X-GNOME-Autostart-enabled"), "true");
  std::string enabled_text = Glib::file_get_contents(autostart_path());
  EXPECT_EQ(enabled_text.rfind("# the user's note\n", 0), 0u) << enabled_text;

  LogCapture::clear();
  Halcyra::Test::run_task(manager.set_service_enabled(false));
  for (const auto& line : LogCapture::lines())
    EXPECT_EQ(line.message.find("Shutting media server down failed"), std::string::npos) << line.message;
  ASSERT_TRUE(SharingTest::wait_for_owner(false));
  EXPECT_FALSE(manager.get_service_enabled());
  // Only the one key changed.
  std::string disabled_text = Glib::file_get_contents(autostart_path());
  auto at = enabled_text.find("X-GNOME-Autostart-enabled=true");
  ASSERT_NE(at, std::string::npos);
  EXPECT_EQ(disabled_text,
            enabled_text.substr(0, at) + "X-GNOME-Autostart-enabled=false" +
                enabled_text.substr(at + std::string("X-GNOME-Autostart-enabled=true").size()));
}

TEST(RygelStartupManager, AnEntryWithoutTheKeyOrUnreadableReadsAsDisabledAndIsNotOverwritten) {
  LogCapture::install(true);
  RygelStartupManager manager;
  Glib::file_set_contents(autostart_path(), "[Desktop Entry]\nName=Rygel Server\n");
  EXPECT_FALSE(manager.get_service_enabled());
  EXPECT_TRUE(
      LogCapture::contains("Reading autostart file " + autostart_path() + " failed:", G_LOG_LEVEL_WARNING));

  const std::string broken = "[Desktop Entry\n\x01 not a key file";
  Glib::file_set_contents(autostart_path(), broken);
  LogCapture::clear();
  // Disabling a server that is not running: only the entry is at stake here.
  Halcyra::Test::run_task(manager.set_service_enabled(false));
  EXPECT_TRUE(
      LogCapture::contains("Editing autostart file " + autostart_path() + " failed:", G_LOG_LEVEL_WARNING));
  EXPECT_EQ(Glib::file_get_contents(autostart_path()), broken);
}

}  // namespace
