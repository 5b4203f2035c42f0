// Opening files with their default application and running programs, with handlers and programs
// that live in the case's own folders only: each writes a marker file, which proves it really ran.
#include <gio/gdesktopappinfo.h>
#include <gio/gio.h>
#include <glib/gstdio.h>
#include <gtest/gtest.h>

#include <giomm/filemonitor.h>

#include <fstream>
#include <sstream>

#include "platform/files-core/core/gof-file.h"
#include "platform/files-core/core/vindle-file-operations.h"
#include "platform/files-core/tests/folder-fixture.h"
#include "tests/support/main-loop.h"

using FilesCoreTest::make_folder;
using FilesCoreTest::write_file;

namespace {

std::string read_file(const std::string& path) {
  std::ifstream in(path);
  std::stringstream s;
  s << in.rdbuf();
  return s.str();
}

// A program that writes its arguments, one per line, to `marker` (whole, by a rename).
void write_marker_program(const std::string& path, const std::string& marker) {
  write_file(path, "#!/bin/sh\nfor a in \"$@\"; do printf '%s\\n' \"$a\"; done > '" + marker + ".part'\nmv '" +
                       marker + ".part' '" + marker + "'\n");
  g_chmod(path.c_str(), 0755);
}

// Waits, woken by a monitor on its folder, until `path` exists.
bool wait_for_file(const std::string& path) {
  auto monitor = Gio::File::create_for_path(path)->get_parent()->monitor_directory();
  return Halcyra::Test::run_until([&] { return g_file_test(path.c_str(), G_FILE_TEST_EXISTS); }, 30000);
}

struct Errors {
  std::vector<std::string> seen;
  Errors() {
    Vindle::FileOperations::set_error_handler(
        [this](const std::string& primary, const std::string& secondary) { seen.push_back(primary + " / " + secondary); });
  }
  ~Errors() { Vindle::FileOperations::reset_handlers_for_tests(); }
};

Glib::RefPtr<GOF::File> queried(const std::string& path) {
  auto file = GOF::File::get(Gio::File::create_for_path(path));
  EXPECT_TRUE(file->query_update()) << path;
  return file;
}

}  // namespace

// The default handler comes from the user's own associations, and opening a file starts it on
// that file; a handler given explicitly is used instead.
TEST(FileLaunch, DefaultHandlerIsLookedUpAndRunsOnTheFile) {
  Errors errors;
  const std::string tools = make_folder("tools");
  const std::string docs = make_folder("docs");
  const std::string data_home = g_get_user_data_dir();
  const std::string config_home = g_get_user_config_dir();
  g_mkdir_with_parents((data_home + "/applications").c_str(), 0755);
  g_mkdir_with_parents(config_home.c_str(), 0755);
  write_marker_program(tools + "/viewer.sh", tools + "/viewer-ran");
  write_marker_program(tools + "/other.sh", tools + "/other-ran");
  for (const char* id : {"viewer", "other"})
    write_file(data_home + "/applications/halcyra-test-" + std::string(id) + ".desktop",
               "[Desktop Entry]\nType=Application\nName=Test " + std::string(id) + "\nExec=" + tools + "/" + id +
                   ".sh %f\nMimeType=text/plain;\n");
  write_file(config_home + "/mimeapps.list", "[Default Applications]\ntext/plain=halcyra-test-viewer.desktop\n");
  write_file(docs + "/notes.txt", "plain words\n");

  auto notes = queried(docs + "/notes.txt");
  ASSERT_EQ(notes->get_ftype(), "text/plain");
  auto handler = notes->get_default_handler();
  ASSERT_TRUE(handler);
  ASSERT_EQ(handler->get_id(), "halcyra-test-viewer.desktop");

  ASSERT_TRUE(notes->open_single({}));
  ASSERT_TRUE(wait_for_file(tools + "/viewer-ran"));
  EXPECT_EQ(read_file(tools + "/viewer-ran"), docs + "/notes.txt\n");

  auto other = Glib::wrap(G_APP_INFO(g_desktop_app_info_new("halcyra-test-other.desktop")));
  ASSERT_TRUE(other);
  ASSERT_TRUE(notes->open_single({}, other));
  ASSERT_TRUE(wait_for_file(tools + "/other-ran"));
  EXPECT_EQ(read_file(tools + "/other-ran"), docs + "/notes.txt\n");
  EXPECT_TRUE(errors.seen.empty());

  // A type nobody handles: nothing starts, and the user is told.
  write_file(docs + "/blob.halcyra-unknown", std::string("\x01\x02\x03\x00\x04", 5));
  auto blob = queried(docs + "/blob.halcyra-unknown");
  if (!blob->get_default_handler()) {
    EXPECT_FALSE(blob->open_single({}));
    ASSERT_EQ(errors.seen.size(), 1u);
    EXPECT_EQ(errors.seen[0], "Unable to open “blob.halcyra-unknown” / There is no application installed for this file type.");
  }
}

// Programs run when they carry the execute right, whatever their names hold; a desktop entry
// starts what it describes only under the same rule.
TEST(FileLaunch, ExecuteRunsOnlyExecutableFiles) {
  Errors errors;
  const std::string dir = make_folder("programs");
  const std::string odd = dir + "/run me $(touch injected) 'now'.sh";
  write_marker_program(odd, dir + "/program-ran");
  ASSERT_TRUE(queried(odd)->execute({}));
  ASSERT_TRUE(wait_for_file(dir + "/program-ran"));
  EXPECT_FALSE(g_file_test((dir + "/injected").c_str(), G_FILE_TEST_EXISTS));

  write_marker_program(dir + "/entry-target.sh", dir + "/entry-ran");
  write_file(dir + "/starter.desktop", "[Desktop Entry]\nType=Application\nName=Starter\nExec=" + dir +
                                           "/entry-target.sh from-entry\n");
  auto starter = queried(dir + "/starter.desktop");
  ASSERT_TRUE(starter->is_desktop_file());
  // Not executable yet: refused, nothing runs.
  g_chmod((dir + "/starter.desktop").c_str(), 0644);
  starter->query_update();
  EXPECT_FALSE(starter->execute({}));
  g_chmod((dir + "/starter.desktop").c_str(), 0755);
  starter->query_update();
  ASSERT_TRUE(starter->execute({}));
  ASSERT_TRUE(wait_for_file(dir + "/entry-ran"));
  EXPECT_EQ(read_file(dir + "/entry-ran"), "from-entry\n");

  write_marker_program(dir + "/plain.sh", dir + "/plain-ran");
  g_chmod((dir + "/plain.sh").c_str(), 0644);
  g_mkdir((dir + "/folder").c_str(), 0755);
  EXPECT_FALSE(queried(dir + "/plain.sh")->execute({}));
  EXPECT_FALSE(queried(dir + "/folder")->execute({}));
  ASSERT_EQ(errors.seen.size(), 3u);
  EXPECT_EQ(errors.seen[0], "Unable to run “starter.desktop” / The file is not an executable program.");
  EXPECT_EQ(errors.seen[1], "Unable to run “plain.sh” / The file is not an executable program.");
  EXPECT_FALSE(g_file_test((dir + "/plain-ran").c_str(), G_FILE_TEST_EXISTS));
}
