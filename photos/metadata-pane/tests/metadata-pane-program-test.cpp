// The metadata pane of the built program, driven as a user does: a title and a comment typed into
// the pane and a star clicked reach the photo's file when writing metadata is on, and undo takes the
// rating back first.
#include <gio/gio.h>
#include <stdlib.h>

#include "photos/library/tests/program-driver.h"
#include "photos/main/tests/program-test-support.h"
#include "tests/support/process.h"

namespace {

using namespace PhotosTest;
using namespace ProgramDriver;
using Halcyra::Test::run_checked;

class MetadataPaneProgram : public ::testing::Test {
 protected:
  void SetUp() override {
    unsetenv("NO_AT_BRIDGE");
    unsetenv("GTK_A11Y");
    ASSERT_TRUE(display.ok());
    pictures = std::string(g_get_home_dir()) + "/Pictures";
    run_checked({"mkdir", "-p", pictures, std::string(g_get_user_config_dir()) + "/glib-2.0/settings"});
    std::ofstream(std::string(g_get_user_config_dir()) + "/glib-2.0/settings/keyfile")
        << "[org/halcyra/photos/preferences/files]\nauto-import=true\ncommit-metadata=true\n"
        << "[org/halcyra/photos/preferences/ui]\ndisplay-metadata-sidebar=true\n";
    photo = pictures + "/a.jpg";
    run_checked({"convert", "-size", "64x48", "gradient:navy-gold", "-quality", "85", photo});
    run_checked({"exiftool", "-q", "-overwrite_original", "-DateTimeOriginal=2014:03:05 10:00:00", photo});
  }

  std::string exif(const std::string& tag) {
    std::string out = run_checked({"exiftool", "-s3", "-" + tag, photo});
    while (!out.empty() && out.back() == '\n') out.pop_back();
    return out;
  }
  std::string sql(const std::string& statement) { return query(db_path(), statement); }
  void click_and_type(const std::string& role, const std::string& name, const std::string& text) {
    ASSERT_TRUE(click(program->pid(), role, name)) << name;
    Halcyra::Test::run_checked({"xdotool", "key", "ctrl+a"});
    type(text);
  }

  XDisplay display;
  std::string pictures, photo;
  std::unique_ptr<Program> program;
};

TEST_F(MetadataPaneProgram, TypedTitleCommentAndTagsAndAClickedStarReachTheFile) {
  program = std::make_unique<Program>(std::vector<std::string>{}, std::vector<std::string>{"GSETTINGS_BACKEND=keyfile"});
  auto window = program->window(display);
  ASSERT_TRUE(window) << program->output();
  ASSERT_TRUE(wait_for([&] { return exists(db_path()) && sql("SELECT count(*) FROM PhotoTable WHERE event_id != -1") == "1\n"; }))
      << program->output();

  const std::string md5_before = sql("SELECT md5 FROM PhotoTable");
  // The only photo of the page fills the pane.
  auto lines = accessibles(program->pid(), "text|Title|");
  ASSERT_TRUE(has(lines, "text|Title|editable,sensitive,showing") || has(lines, "text|Title|sensitive,showing") ||
              std::any_of(lines.begin(), lines.end(), [](const std::string& l) { return l.rfind("text|Title|", 0) == 0; }))
      << joined(lines);
  click_and_type("text", "Title", "Harbour");
  click_and_type("text", "Comment", "Quay at dusk");
  // Two tags of one name under other parents stay two.
  click_and_type("text", "Tags, separated by commas", "/People/Paris, /Places/Paris");
  // The stars are centred: the middle is the third.
  ASSERT_TRUE(click(program->pid(), "panel", "Rating")) << joined(accessibles(program->pid(), "panel|Rating|"));

  EXPECT_TRUE(wait_for([&] { return sql("SELECT title, comment, rating FROM PhotoTable") == "Harbour|Quay at dusk|3\n"; }))
      << sql("SELECT title, comment, rating FROM PhotoTable");
  EXPECT_TRUE(wait_for([&] { return exif("XMP:Title") == "Harbour" && exif("XMP:Rating") == "3"; })) << program->output();
  EXPECT_EQ(exif("UserComment"), "Quay at dusk");
  // The file takes the tags' names; reading it back after the write adds no tag of its own.
  EXPECT_TRUE(wait_for([&] { return exif("XMP:Subject") == "Paris, People, Places"; })) << exif("XMP:Subject") << program->output();
  EXPECT_TRUE(wait_for([&] { return sql("SELECT md5 FROM PhotoTable") != md5_before; })) << "the write was not read back: " << md5_before << sql("SELECT md5, exif_md5, filesize FROM PhotoTable");
  EXPECT_EQ(sql("SELECT name FROM TagTable WHERE photo_id_list != '' ORDER BY name"),
            "/People\n/People/Paris\n/Places\n/Places/Paris\n");

  // The rating was the last change: it is the first undone, then the tags.
  keys(*window, "ctrl+z");
  EXPECT_TRUE(wait_for([&] { return sql("SELECT title, rating FROM PhotoTable") == "Harbour|0\n"; }))
      << sql("SELECT title, rating FROM PhotoTable");
  keys(*window, "ctrl+z");
  EXPECT_TRUE(wait_for([&] { return sql("SELECT count(*) FROM TagTable WHERE photo_id_list != ''") == "0\n"; }))
      << sql("SELECT name, photo_id_list FROM TagTable");
  EXPECT_EQ(sql("SELECT title FROM PhotoTable"), "Harbour\n");

  keys(*window, "ctrl+q");
  EXPECT_EQ(program->wait(), 0) << program->output();
}

}  // namespace
