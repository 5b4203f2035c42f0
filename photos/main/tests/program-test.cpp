// The built program, started as a user starts it: options, a library start on a fresh data folder,
// the log, the single instance, the database checks with their dialogs and the backup at exit.
#include <gio/gio.h>
#include <glibmm/miscutils.h>

#include <algorithm>
#include <cstdio>
#include <fstream>

#include "photos/main/application.h"
#include "photos/main/tests/launcher-watch.h"
#include "photos/main/tests/program-test-support.h"
#include "tests/support/process.h"

namespace {

using namespace PhotosTest;

// Nothing of the program's folders or log exists in the case's home.
void expect_nothing_made() {
  EXPECT_FALSE(exists(data_dir()));
  EXPECT_FALSE(exists(cache_dir()));
  EXPECT_FALSE(exists(std::string(g_get_home_dir()) + "/.lumbra"));
}

TEST(PhotosProgram, VersionPrintsAndMakesNothing) {
  auto result = Halcyra::Test::run_command({PHOTOS_PROGRAM, "--version"});
  EXPECT_EQ(result.exit_status, 0);
  EXPECT_EQ(result.out, "Photos 0.2\n");
  result = Halcyra::Test::run_command({PHOTOS_PROGRAM, "-V", "a.jpg"});
  EXPECT_EQ(result.out, "Photos 0.2\n");
  expect_nothing_made();

  // A user's empty home, with the folders of its own where no XDG variable says otherwise, stays empty.
  const std::string home = Halcyra::Test::make_temp_subdir("empty-home");
  result = Halcyra::Test::run_command({"env", "-u", "XDG_CACHE_HOME", "-u", "XDG_CONFIG_HOME", "-u",
                                       "XDG_DATA_HOME", "-u", "XDG_STATE_HOME", "HOME=" + home,
                                       PHOTOS_PROGRAM, "--version"});
  EXPECT_EQ(result.out, "Photos 0.2\n");
  EXPECT_EQ(Halcyra::Test::run_checked({"ls", "-A", home}), "");
}

TEST(PhotosProgram, BadOptionsAreNamedWithTheHelpHint) {
  const struct {
    std::vector<std::string> args;
    std::string first_line;
  } cases[] = {{{"--bogus"}, "Unknown option --bogus"},
               {{"--datadir"}, "Missing argument for --datadir"},
               {{"-x", "--version"}, "Unknown option -x"}};
  for (const auto& c : cases) {
    std::vector<std::string> argv = {PHOTOS_PROGRAM};
    argv.insert(argv.end(), c.args.begin(), c.args.end());
    auto result = Halcyra::Test::run_command(argv);
    EXPECT_EQ(result.exit_status, 0);
    EXPECT_EQ(result.out, c.first_line + "\nRun '" + PHOTOS_PROGRAM +
                              " --help' to see a full list of available command line options.\n");
  }
  expect_nothing_made();
}

// Starts library mode, waits for its window and closes it as the user would.
struct LibraryRun {
  XDisplay display;
  std::unique_ptr<Program> program;
  std::optional<unsigned long> window;

  explicit LibraryRun(const std::vector<std::string>& args = {}, const std::vector<std::string>& env = {}) {
    program = std::make_unique<Program>(args, env);
    if (display.ok()) window = program->window(display);
  }
  std::optional<int> close() {
    if (window) display.close(*window);
    return program->wait();
  }
};

// "L <pid> YYYY-MM-DD hh:mm:ss [TAG] file.cpp:line: message".
bool is_log_line(const std::string& line) {
  if (line.rfind("L ", 0) != 0) return false;
  const size_t pid_end = line.find(' ', 2);
  if (pid_end == std::string::npos || pid_end == 2) return false;
  for (size_t i = 2; i < pid_end; ++i)
    if (!g_ascii_isdigit(line[i])) return false;
  const std::string shape = "dddd-dd-dd dd:dd:dd [TTT] ";
  if (line.size() < pid_end + 1 + shape.size()) return false;
  for (size_t i = 0; i < shape.size(); ++i) {
    const char c = line[pid_end + 1 + i];
    if (shape[i] == 'd' ? !g_ascii_isdigit(c) : shape[i] == 'T' ? !g_ascii_isupper(c) : c != shape[i])
      return false;
  }
  const std::string tag = line.substr(pid_end + 22, 3);
  const std::string rest = line.substr(pid_end + 1 + shape.size());
  const size_t at = rest.find(".cpp:");
  return std::string(" MSG WRN CRT INF DBG").find(" " + tag) != std::string::npos &&
         at != std::string::npos && at > 0 && rest.find(": ", at + 5) != std::string::npos;
}

std::vector<std::string> lines_of(const std::string& text) {
  std::vector<std::string> lines;
  std::istringstream in(text);
  for (std::string line; std::getline(in, line);) lines.push_back(line);
  return lines;
}

TEST(PhotosLibrary, AFreshStartMakesTheFoldersTheLibraryAndItsBackup) {
  const std::string log = Halcyra::Test::make_temp_subdir("log") + "/sub/photos.log";
  LibraryRun run({}, {"HALCYRA_PHOTOS_LOG_FILE=" + log});
  ASSERT_TRUE(run.window) << run.program->output();
  EXPECT_EQ(run.display.title_of(*run.window), "Photos");
  EXPECT_TRUE(exists(cache_dir()));
  EXPECT_EQ(query(db_path(), "SELECT schema_version,app_version FROM VersionTable"), "21|0.2\n");
  EXPECT_FALSE(exists(db_path() + ".bak")) << "the backup is made at exit";
  EXPECT_EQ(run.close(), 0) << run.program->output();
  EXPECT_EQ(query(db_path() + ".bak", "SELECT schema_version,app_version FROM VersionTable"), "21|0.2\n");

  // The log was made in its missing folder, in the program's format, without debug lines.
  const auto lines = lines_of(read_file(log));
  ASSERT_FALSE(lines.empty());
  for (const std::string& line : lines) {
    EXPECT_TRUE(is_log_line(line)) << line;
    EXPECT_EQ(line.find("[DBG]"), std::string::npos) << line;
    EXPECT_EQ(line.find("[INF]"), std::string::npos) << line;
    EXPECT_EQ(line.find("L " + std::to_string(run.program->pid()) + " "), 0u) << line;
  }
  EXPECT_NE(lines[0].find("[MSG] startup.cpp:"), std::string::npos) << lines[0];
  EXPECT_NE(lines[0].find(": Lumbra Photo Manager 0.2"), std::string::npos) << lines[0];
  EXPECT_NE(read_file(log).find("[MSG] startup.cpp:"), std::string::npos);
  EXPECT_NE(read_file(log).find(": Verifying database ..."), std::string::npos);
}

TEST(PhotosLibrary, DebugLinesOnlyWithTheirSwitch) {
  const std::string log = Halcyra::Test::make_temp_subdir("log") + "/photos.log";
  LibraryRun run({"--datadir", "lib"}, {"HALCYRA_PHOTOS_LOG_FILE=" + log, "LUMBRA_DEBUG=1"});
  ASSERT_TRUE(run.window) << run.program->output();
  EXPECT_EQ(run.close(), 0);
  const std::string text = read_file(log);
  EXPECT_NE(text.find("[DBG] startup.cpp:"), std::string::npos) << text;
  EXPECT_NE(text.find(" seconds to Gtk.main ()"), std::string::npos) << text;
  // Only the switched level: the default of message, warning and critical does not apply.
  EXPECT_EQ(text.find("[MSG]"), std::string::npos) << text;
  // --datadir: a relative folder is taken in the home folder, data and cache together.
  const std::string lib = std::string(g_get_home_dir()) + "/lib";
  EXPECT_EQ(query(lib + "/data/photo.db", "SELECT schema_version FROM VersionTable"), "21\n");
  EXPECT_TRUE(exists(lib + "/data/photo.db.bak"));
  EXPECT_FALSE(exists(data_dir()));
}

TEST(PhotosLibrary, ASecondStartHandsItsCamerasToTheFirstAndEnds) {
  const std::string logs = Halcyra::Test::make_temp_subdir("logs");
  LibraryRun first({"gphoto2://usb:001,004/"},
                   {"HALCYRA_PHOTOS_LOG_FILE=" + logs + "/first.log", "LUMBRA_DEBUG=1"});
  ASSERT_TRUE(first.window) << first.program->output();

  Program second({"file:///media/card", "http://example.org/a.jpg", "gphoto2://usb:001,005/"},
                 {"HALCYRA_PHOTOS_LOG_FILE=" + logs + "/second.log"});
  EXPECT_EQ(second.wait(), 0) << second.output();
  const std::string first_log = read_file(logs + "/first.log");
  // The first instance's own start-up camera, then the second's URIs.
  for (const char* uri : {"gphoto2://usb:001,004/", "file:///media/card", "gphoto2://usb:001,005/"})
    EXPECT_TRUE(wait_for([&] {
      return read_file(logs + "/first.log").find(std::string("mount point reported: ") + uri) !=
             std::string::npos;
    })) << uri;
  EXPECT_EQ(read_file(logs + "/first.log").find("http://example.org"), std::string::npos);
  // The second neither opened the library nor made a backup.
  EXPECT_EQ(read_file(logs + "/second.log").find("Verifying database"), std::string::npos);
  EXPECT_FALSE(exists(db_path() + ".bak"));
  EXPECT_TRUE(first.program->wait(std::chrono::milliseconds(0)) == std::nullopt) << "the first ended";

  EXPECT_EQ(first.close(), 0);
  EXPECT_TRUE(exists(db_path() + ".bak"));
}

TEST(PhotosDirect, OneFileOpensWithoutTheLibraryOrALog) {
  // A real picture: a file that is none ends the program with its message instead.
  const std::string picture = Halcyra::Test::make_temp_subdir("pictures") + "/a.jpg";
  Halcyra::Test::run_checked({"convert", "-size", "64x48", "xc:teal", picture});
  // Only the first plain argument counts.
  LibraryRun run({picture, "b.jpg"});
  ASSERT_TRUE(run.window) << run.program->output();
  // The direct-edit window: the file's name and folder.
  EXPECT_EQ(run.display.title_of(*run.window).rfind("a.jpg (", 0), 0u) << run.display.title_of(*run.window);
  // Direct-edit starts are never unique: a second one runs beside the first.
  LibraryRun second({picture});
  EXPECT_TRUE(second.window) << second.program->output();
  EXPECT_EQ(second.close(), 0);
  EXPECT_EQ(run.close(), 0);
  EXPECT_FALSE(exists(db_path()));
  EXPECT_FALSE(exists(cache_dir() + "/halcyra-photos.log"));
}

// Makes a library file of the given schema and program version.
void make_library(const std::string& path, int schema, const std::string& version) {
  g_mkdir_with_parents(Glib::path_get_dirname(path).c_str(), 0700);
  execute(path,
          "CREATE TABLE VersionTable (id INTEGER PRIMARY KEY, schema_version INTEGER, app_version TEXT, "
          "user_data TEXT NULL); INSERT INTO VersionTable (schema_version, app_version) VALUES (" +
              std::to_string(schema) + ", '" + version +
              "'); CREATE TABLE Marker (x); INSERT INTO Marker VALUES (42);");
}

TEST(PhotosLibrary, AFutureLibraryIsRefusedWithItsDialogAndStillBackedUp) {
  make_library(db_path(), 22, "9.9");
  const std::string dialogs = Halcyra::Test::make_temp_subdir("dialogs") + "/dialogs";
  Program program({}, {"HALCYRA_PHOTOS_TEST_DIALOGS=" + dialogs});
  EXPECT_EQ(program.wait(), 0) << program.output();
  EXPECT_EQ(
      read_file(dialogs),
      "Photos\tYour photo library is not compatible with this version of Lumbra.  It appears it was created "
      "by Lumbra 9.9 (schema 22).  This version is 0.2 (schema 21).  Please use the latest version of "
      "Lumbra.\n");
  // Left as it was, and copied.
  EXPECT_EQ(query(db_path(), "SELECT schema_version,app_version FROM VersionTable"), "22|9.9\n");
  EXPECT_EQ(query(db_path() + ".bak", "SELECT x FROM Marker"), "42\n");
}

// The backup replaces the old one only when complete; a backup that cannot be written is reported.
TEST(PhotosLibrary, ABackupThatCannotBeWrittenIsReported) {
  const std::string log = Halcyra::Test::make_temp_subdir("log") + "/photos.log";
  g_mkdir_with_parents((db_path() + ".bak/in-the-way").c_str(), 0700);
  LibraryRun run({}, {"HALCYRA_PHOTOS_LOG_FILE=" + log});
  ASSERT_TRUE(run.window) << run.program->output();
  EXPECT_EQ(run.close(), 0);
  const std::string text = read_file(log);
  EXPECT_NE(text.find("[CRT] database-backup.cpp:"), std::string::npos) << text;
  EXPECT_NE(text.find("Unable to back up the photo database " + db_path() + ": "), std::string::npos) << text;
  EXPECT_TRUE(g_file_test((db_path() + ".bak/in-the-way").c_str(), G_FILE_TEST_IS_DIR));
  // No temporary copy is left beside it.
  GDir* folder = g_dir_open((data_dir() + "/data").c_str(), 0, nullptr);
  ASSERT_NE(folder, nullptr);
  std::vector<std::string> names;
  while (const char* name = g_dir_read_name(folder)) names.push_back(name);
  g_dir_close(folder);
  std::sort(names.begin(), names.end());
  EXPECT_EQ(names, (std::vector<std::string>{"photo.db", "photo.db.bak"}));
}

const std::string GARBAGE(8192, 'x');

TEST(PhotosLibrary, ADamagedLibraryWithoutBackupEndsThroughThePanicDialog) {
  g_mkdir_with_parents((data_dir() + "/data").c_str(), 0700);
  g_file_set_contents(db_path().c_str(), GARBAGE.data(), GARBAGE.size(), nullptr);
  const std::string dialogs = Halcyra::Test::make_temp_subdir("dialogs") + "/dialogs";
  Program program({}, {"HALCYRA_PHOTOS_TEST_DIALOGS=" + dialogs});
  EXPECT_EQ(program.wait(), 1) << program.output();
  const std::string shown = read_file(dialogs);
  EXPECT_EQ(shown.rfind("Photos\tPhoto database " + db_path() + " is damaged and could not be restored", 0),
            0u)
      << shown;
  EXPECT_EQ(read_file(db_path()), GARBAGE) << "the damaged file was changed";
  EXPECT_FALSE(exists(db_path() + ".bak"));
}

TEST(PhotosLibrary, ADamagedLibraryIsSetAsideAndItsBackupRestored) {
  make_library(db_path() + ".bak", 21, "0.2");
  g_file_set_contents(db_path().c_str(), GARBAGE.data(), GARBAGE.size(), nullptr);
  LibraryRun run;
  ASSERT_TRUE(run.window) << run.program->output();
  EXPECT_EQ(run.close(), 0);
  EXPECT_EQ(query(db_path(), "SELECT x FROM Marker"), "42\n");
  EXPECT_EQ(read_file(db_path() + ".damaged"), GARBAGE);
}

// A lock held by another process says nothing about the file: the start fails and nothing is replaced.
TEST(PhotosLibrary, ALockedLibraryIsNotReplacedByItsBackup) {
  make_library(db_path(), 21, "0.2");
  make_library(db_path() + ".bak", 21, "0.1");
  execute(db_path(), "UPDATE Marker SET x = 43");
  sqlite3* holder = nullptr;
  ASSERT_EQ(sqlite3_open(db_path().c_str(), &holder), SQLITE_OK);
  ASSERT_EQ(sqlite3_exec(holder, "BEGIN EXCLUSIVE", nullptr, nullptr, nullptr), SQLITE_OK);
  const std::string dialogs = Halcyra::Test::make_temp_subdir("dialogs") + "/dialogs";
  Program program({}, {"HALCYRA_PHOTOS_TEST_DIALOGS=" + dialogs});
  EXPECT_EQ(program.wait(), 1) << program.output();
  sqlite3_exec(holder, "ROLLBACK", nullptr, nullptr, nullptr);
  sqlite3_close(holder);
  EXPECT_NE(read_file(dialogs).find("Unable to read photo database"), std::string::npos)
      << read_file(dialogs);
  EXPECT_EQ(query(db_path(), "SELECT x FROM Marker"), "43\n");
  EXPECT_EQ(query(db_path(), "SELECT app_version FROM VersionTable"), "0.2\n");
}

// Whether no program owns the name on the case's session bus: a program that has ended lets go of it
// a moment later, when the bus has seen its connection close.
bool bus_name_free(const char* name) {
  GDBusConnection* bus = g_bus_get_sync(G_BUS_TYPE_SESSION, nullptr, nullptr);
  if (!bus) return true;
  GVariant* reply = g_dbus_connection_call_sync(bus, "org.freedesktop.DBus", "/org/freedesktop/DBus",
                                                "org.freedesktop.DBus", "NameHasOwner", g_variant_new("(s)", name),
                                                G_VARIANT_TYPE("(b)"), G_DBUS_CALL_FLAGS_NONE, -1, nullptr, nullptr);
  gboolean owned = false;
  if (reply) {
    g_variant_get(reply, "(b)", &owned);
    g_variant_unref(reply);
  }
  g_object_unref(bus);
  return !owned;
}

// A first start made the library, and its program has let go of the bus name for the next one.
void start_once() {
  LibraryRun first;
  ASSERT_TRUE(first.window) << first.program->output();
  EXPECT_EQ(first.close(), 0);
  ASSERT_TRUE(wait_for([] { return bus_name_free(Application::LIBRARY_ID); }));
}

// Library start-up loads the photos and repairs the stored tags: legacy rating marks become ratings,
// a top-level tag stored in both forms becomes one flat tag, and a tag below a missing parent goes.
TEST(PhotosLibrary, StartUpLoadsPhotosAndRepairsTags) {
  ASSERT_NO_FATAL_FAILURE(start_once());
  execute(db_path(),
          "INSERT INTO PhotoTable (id, filename, width, height, filesize, timestamp, exposure_time, orientation, "
          "original_orientation, import_id, event_id, md5, time_created, flags, rating, file_format, title) VALUES "
          "(1, '/nowhere/a.jpg', 10, 10, 10, 1, 0, 1, 1, 1, -1, 'a', 1, 3, 0, 0, NULL), "
          "(2, '/nowhere/b.jpg', 10, 10, 10, 1, 0, 1, 1, 1, -1, 'b', 1, 4, 0, 0, NULL);"
          "INSERT INTO TagTable (name, photo_id_list, time_created) VALUES "
          "('Travel', 'thumb0000000000000001,', 1), ('/Travel', 'thumb0000000000000002,', 1), "
          "('/Orphan/Child', NULL, 1);");
  LibraryRun second;
  ASSERT_TRUE(second.window) << second.program->output();
  EXPECT_EQ(second.close(), 0);
  EXPECT_EQ(query(db_path(), "SELECT id, flags, rating FROM PhotoTable ORDER BY id"), "1|0|5\n2|4|0\n");
  EXPECT_EQ(query(db_path(), "SELECT name, photo_id_list FROM TagTable ORDER BY name"),
            "Travel|thumb0000000000000001,\n");
}

// Library mode loads the videos: without a recorded decoder cookie every video is marked to be checked
// again, and the cookie stays unrecorded until the checks have run.
TEST(PhotosLibrary, VideosLoadAndAreMarkedWhileTheDecoderCookieIsUnrecorded) {
  const std::string log = Halcyra::Test::make_temp_subdir("log") + "/photos.log";
  {
    LibraryRun run({}, {"HALCYRA_PHOTOS_LOG_FILE=" + log});
    ASSERT_TRUE(run.window) << run.program->output();
    EXPECT_EQ(run.close(), 0);
  }
  const std::string cookie_line = "interpreter state cookie not found; assuming all video thumbnails are out of date";
  EXPECT_NE(read_file(log).find("[MSG] video-source-collection.cpp:"), std::string::npos) << read_file(log);
  EXPECT_NE(read_file(log).find(cookie_line), std::string::npos);
  execute(db_path(),
          "INSERT INTO VideoTable (id, filename, is_interpretable, flags) VALUES (7, '/videos/clip.mp4', 1, 0)");
  std::remove(log.c_str());
  // Else the next start finds the first still registered and hands over to it.
  ASSERT_TRUE(wait_for([] { return bus_name_free(Application::LIBRARY_ID); }));
  LibraryRun run({}, {"HALCYRA_PHOTOS_LOG_FILE=" + log});
  ASSERT_TRUE(run.window) << run.program->output();
  EXPECT_EQ(run.close(), 0);
  EXPECT_NE(read_file(log).find(cookie_line), std::string::npos);
  EXPECT_EQ(query(db_path(), "SELECT is_interpretable FROM VideoTable WHERE id = 7"), "0\n");
}

// A library last opened by a release before schema 19: the upgrade runs, and the camera's RAW
// developments lose their thumbnails so they are made again; other photos keep theirs.
TEST(PhotosLibrary, ALibraryOfSchema18IsUpgradedAndItsCameraRawThumbnailsGo) {
  ASSERT_NO_FATAL_FAILURE(start_once());
  execute(db_path(),
          "INSERT INTO PhotoTable (id, filename, width, height, filesize, timestamp, exposure_time, orientation, "
          "original_orientation, import_id, event_id, md5, time_created, flags, rating, file_format, developer) "
          "VALUES (1, '/nowhere/a.cr2', 10, 10, 10, 1, 0, 1, 1, 1, -1, 'a', 1, 0, 0, 1, 'CAMERA'), "
          "(2, '/nowhere/b.jpg', 10, 10, 10, 1, 0, 1, 1, 1, -1, 'b', 1, 0, 0, 0, 'CAMERA');"
          "UPDATE VersionTable SET schema_version = 18");
  auto thumbnails = [](int id) {
    std::vector<std::string> paths;
    for (const char* size : {"thumbs360", "thumbs128"}) {
      char name[32];
      std::snprintf(name, sizeof name, "thumb%016x.jpg", id);
      paths.push_back(cache_dir() + "/thumbs/" + size + "/" + name);
      std::ofstream(paths.back()) << "old";
    }
    return paths;
  };
  const auto raw = thumbnails(1), jpeg = thumbnails(2);

  const std::string log = Halcyra::Test::make_temp_subdir("log") + "/photos.log";
  LibraryRun run({}, {"HALCYRA_PHOTOS_LOG_FILE=" + log, "LUMBRA_DEBUG=1", "LUMBRA_MESSAGE=1"});
  ASSERT_TRUE(run.window) << run.program->output();
  EXPECT_EQ(run.close(), 0);
  const std::string text = read_file(log);
  EXPECT_NE(text.find("Database schema version 18 created by app version 0.2"), std::string::npos) << text;
  EXPECT_NE(text.find("Database upgrade to schema version 21 successful"), std::string::npos) << text;
  EXPECT_NE(text.find("Executing thumbnail deletion and fixup"), std::string::npos) << text;
  EXPECT_EQ(query(db_path(), "SELECT schema_version FROM VersionTable"), "21\n");
  for (const std::string& path : raw) EXPECT_FALSE(exists(path)) << path;
  for (const std::string& path : jpeg) EXPECT_TRUE(exists(path)) << path;
}

// A library too large to load at once shows its progress on the launcher entry, as whole percents
// rising to the end, and hides it again before the window comes; its trashed photos count as rows
// read like the others. Its photos' files are there: with
// them missing, the program's first look at them moves all 6,000 out of the library as offline, work
// that took the sanitizer build up to a minute after the close.
TEST(PhotosLibrary, ALongStartUpShowsItsProgressOnTheLauncherEntry) {
  ASSERT_NO_FATAL_FAILURE(start_once());
  const std::string files = Halcyra::Test::make_temp_subdir("photos");
  ASSERT_EQ(Halcyra::Test::run_command({MAKE_SYNTHETIC_LIBRARY, db_path(), "6000", files}).exit_status, 0);
  execute(db_path(), "UPDATE PhotoTable SET flags = flags | 4 WHERE id % 3 = 0");

  LauncherWatch launcher;
  LibraryRun run;
  ASSERT_TRUE(run.window) << run.program->output();
  // The last update, hiding the progress, was sent before the window was made.
  std::vector<LauncherWatch::Update> updates;
  EXPECT_TRUE(wait_for([&] {
    updates = launcher.updates();
    return !updates.empty() && !updates.back().visible;
  }));
  EXPECT_EQ(run.close(), 0);

  ASSERT_GE(updates.size(), 3u);
  EXPECT_EQ(updates.back().progress, 0.0);
  double last = 0;
  size_t shown = 0;
  for (size_t i = 0; i + 1 < updates.size(); ++i) {
    if (!updates[i].visible) continue;
    ++shown;
    EXPECT_GE(updates[i].progress, last) << i;
    last = updates[i].progress;
  }
  EXPECT_GE(last, 0.99);
  // Each percent once, not a signal for every one of the 6,000 rows.
  EXPECT_LE(shown, 102u);
  EXPECT_GE(shown, 50u);
}

}  // namespace
