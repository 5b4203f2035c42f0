// The built program writes what the user changes back into the library's files, read back with
// exiftool: a keyword hierarchy survives a rating untouched and comes back whole in a fresh library, an
// unchanged photo is not rewritten, a TIFF keeps all its pages, a read-only photo is left alone, and
// switching writing on from outside takes effect while the program runs.
#include <glib/gstdio.h>
#include <glibmm/miscutils.h>

#include "photos/formats/tests/outside-readers.h"
#include "photos/main/tests/program-test-support.h"
#include "tests/support/process.h"

namespace {

using namespace PhotosTest;
using Halcyra::Test::run_checked;

class MetadataWriting : public ::testing::Test {
 protected:
  void SetUp() override {
    pictures = std::string(g_get_home_dir()) + "/Pictures";
    run_checked({"mkdir", "-p", pictures, std::string(g_get_user_config_dir()) + "/glib-2.0/settings"});
    env = {"GSETTINGS_BACKEND=keyfile"};
  }

  void settings(bool commit) {
    std::ofstream(std::string(g_get_user_config_dir()) + "/glib-2.0/settings/keyfile")
        << "[org/halcyra/photos/preferences/files]\nauto-import=true\ncommit-metadata="
        << (commit ? "true" : "false") << "\n";
  }

  // A photo with a keyword hierarchy and a flat keyword, as another program writes them.
  std::string tagged_jpeg(const std::string& path) {
    run_checked({"convert", "-size", "96x64", "gradient:navy-gold", "-quality", "85", path});
    run_checked({"exiftool", "-q", "-overwrite_original", "-DateTimeOriginal=2014:03:05 10:00:00",
                 "-XMP-lr:HierarchicalSubject=Places|France|Paris", "-XMP-dc:Subject=Dog", path});
    return path;
  }

  std::string exif(const std::string& tag, const std::string& path) {
    std::string out = run_checked({"exiftool", "-s3", "-sep", ", ", "-" + tag, path});
    if (!out.empty() && out.back() == '\n') out.pop_back();
    return out;
  }
  std::string sql(const std::string& db, const std::string& statement) { return query(db, statement); }
  bool until(const std::string& db, const std::string& statement, const std::string& expected) {
    return wait_for([&] { return exists(db) && sql(db, statement) == expected; });
  }

  // Started in the case's home, its first discovery and import of the library folder done.
  std::unique_ptr<Program> start(const std::string& db, std::vector<std::string> args = {}) {
    auto program = std::make_unique<Program>(args, env);
    window = program->window(display);
    EXPECT_TRUE(window) << program->output();
    EXPECT_TRUE(until(db, "SELECT count(*) FROM PhotoTable WHERE event_id != -1", "1\n"))
        << program->output();
    return program;
  }
  void quit(Program& program) {
    display.close(*window);
    EXPECT_EQ(program.wait(), 0) << program.output();
  }
  // A click on the grid's empty part gives it the keys; Right selects the one photo, which is rated.
  // Keys that come before the photo's tile are typed again once it is there.
  void rate_the_photo(const std::string& db, int stars) {
    const bool rated = wait_for(
        [&] {
          run_checked(
              {"xdotool", "mousemove", "--window", std::to_string(*window), "700", "500", "click", "1"});
          run_checked({"xdotool", "key", "--delay", "200", "Right", std::to_string(stars)});
          return wait_for(
              [&] { return sql(db, "SELECT rating FROM PhotoTable") == std::to_string(stars) + "\n"; },
              std::chrono::seconds(5));
        },
        std::chrono::seconds(60));
    EXPECT_TRUE(rated) << sql(db, "SELECT rating FROM PhotoTable");
  }

  std::string pictures;
  std::vector<std::string> env;
  XDisplay display;
  std::optional<unsigned long> window;
};

TEST_F(MetadataWriting, AKeywordHierarchySurvivesARatingAndAnUnchangedPhotoIsLeftAlone) {
  settings(true);
  const std::string photo = tagged_jpeg(pictures + "/paris.jpg");
  {
    auto program = start(db_path());
    rate_the_photo(db_path(), 3);
    EXPECT_TRUE(wait_for([&] { return exif("XMP:Rating", photo) == "3"; })) << program->output();
    EXPECT_TRUE(until(db_path(), "SELECT metadata_dirty FROM PhotoTable", "0\n"));
    quit(*program);
  }
  // The keyword fields as the other program wrote them: a rating changes none of them.
  EXPECT_EQ(exif("XMP-lr:HierarchicalSubject", photo), "Places|France|Paris");
  EXPECT_EQ(exif("XMP-dc:Subject", photo), "Dog");
  EXPECT_EQ(exif("XMP-digiKam:TagsList", photo), "");
  EXPECT_EQ(exif("XMP-microsoft:LastKeywordXMP", photo), "");
  EXPECT_EQ(exif("IPTC:Keywords", photo), "");

  // Queued again with nothing changed, the file keeps its bytes.
  const std::string written = read_file(photo);
  execute(db_path(), "UPDATE PhotoTable SET metadata_dirty = 1");
  {
    auto program = start(db_path());
    EXPECT_TRUE(until(db_path(), "SELECT metadata_dirty FROM PhotoTable", "0\n")) << program->output();
    quit(*program);
  }
  EXPECT_TRUE(read_file(photo) == written) << "the unchanged photo was rewritten";

  // A fresh library reads the same hierarchy back from the file, and no flat tag for its levels.
  const std::string fresh = Halcyra::Test::make_temp_subdir("fresh");
  const std::string fresh_db = fresh + "/data/photo.db";
  {
    auto program = start(fresh_db, {"--datadir", fresh});
    quit(*program);
  }
  EXPECT_EQ(sql(fresh_db, "SELECT name FROM TagTable WHERE photo_id_list != '' ORDER BY name"),
            "/Places\n/Places/France\n/Places/France/Paris\nDog\n");
}

// A rating written into a TIFF of six pages, more than the metadata library keeps, keeps them all, and
// every reader reads the file cleanly.
TEST_F(MetadataWriting, ARatingWrittenIntoATiffOfSeveralPagesKeepsEveryPage) {
  settings(true);
  const std::string photo = pictures + "/six.tif";
  run_checked({"convert", "-size", "300x200", "xc:red", "xc:lime", "xc:blue", "xc:red", "xc:lime", "xc:blue", "-depth",
               "8", "-compress", "lzw", photo});
  // A date, for the event the import puts it in.
  run_checked({"exiftool", "-q", "-overwrite_original", "-DateTimeOriginal=2014:03:05 10:00:00", photo});
  {
    auto program = start(db_path());
    rate_the_photo(db_path(), 3);
    EXPECT_TRUE(wait_for([&] { return exif("XMP:Rating", photo) == "3"; })) << program->output();
    EXPECT_TRUE(until(db_path(), "SELECT metadata_dirty FROM PhotoTable", "0\n"));
    quit(*program);
  }
  EXPECT_EQ(run_checked({"identify", "-format", "%wx%h ", photo}), "300x200 300x200 300x200 300x200 300x200 300x200 ");
  // libtiff names the rating tags it does not know, as it does for every file another program rated.
  expect_read_cleanly(photo, true);
  const std::string warnings = run_checked({"exiftool", "-validate", "-warning", "-a", photo});
  EXPECT_EQ(warnings.find("StripOffsets"), std::string::npos) << warnings;
}

// As an ordinary user, a photo that user may not write keeps its bytes when its rating changes, though
// its folder would let a copy take its name; the log says why.
TEST_F(MetadataWriting, AReadOnlyPhotoIsLeftAsItIsAndTheLogSaysWhy) {
  const std::string home = Halcyra::Test::make_temp_subdir("user");
  const std::string photos = home + "/Pictures", config = home + "/config/glib-2.0/settings";
  run_checked({"mkdir", "-p", photos, config});
  std::ofstream(config + "/keyfile") << "[org/halcyra/photos/preferences/files]\nauto-import=true\ncommit-metadata=true\n";
  const std::string photo = tagged_jpeg(photos + "/paris.jpg");
  g_chmod(photo.c_str(), 0444);
  run_checked({"chown", "-R", "65534:65534", home});
  const std::string before = read_file(photo);
  const std::string db = home + "/data/halcyra-photos/data/photo.db";

  Program program({}, {"HOME=" + home, "XDG_CONFIG_HOME=" + home + "/config", "XDG_DATA_HOME=" + home + "/data",
                       "XDG_CACHE_HOME=" + home + "/cache", "XDG_STATE_HOME=" + home, "XDG_RUNTIME_DIR=" + home,
                       "GSETTINGS_BACKEND=keyfile"},
                  {"setpriv", "--reuid=65534", "--regid=65534", "--clear-groups", "--", "dbus-run-session", "--"});
  // The program is a child of the user's bus, so its window is found by its title.
  ASSERT_TRUE(wait_for([&] { return !display.mapped_titles().empty(); })) << program.output();
  window = display.wait_for_mapped(display.mapped_titles().front(), std::chrono::seconds(1));
  ASSERT_TRUE(window);
  ASSERT_TRUE(until(db, "SELECT count(*) FROM PhotoTable WHERE event_id != -1", "1\n")) << program.output();
  rate_the_photo(db, 3);
  const std::string log = home + "/cache/halcyra-photos/halcyra-photos.log";
  EXPECT_TRUE(wait_for([&] { return read_file(log).find(photo + " is read-only: it is left as it is") != std::string::npos; }))
      << read_file(log);
  quit(program);
  EXPECT_TRUE(read_file(photo) == before) << "the read-only photo was written";
  EXPECT_EQ(exif("XMP:Rating", photo), "");
}

TEST_F(MetadataWriting, WritingSwitchedOnFromOutsideTakesEffectWhileTheProgramRuns) {
  settings(false);
  const std::string photo = tagged_jpeg(pictures + "/paris.jpg");
  auto program = start(db_path());
  const std::string schemas = Glib::path_get_dirname(PHOTOS_PROGRAM) + "/misc";
  Halcyra::Test::run_checked({"env", "GSETTINGS_BACKEND=keyfile", "GSETTINGS_SCHEMA_DIR=" + schemas,
                              "gsettings", "set", "org.halcyra.photos.preferences.files", "commit-metadata",
                              "true"});
  // The program has taken the change once a photo marked for writing is queued.
  rate_the_photo(db_path(), 4);
  EXPECT_TRUE(wait_for([&] { return exif("XMP:Rating", photo) == "4"; }, std::chrono::seconds(20)))
      << program->output();
  quit(*program);
}

}  // namespace
