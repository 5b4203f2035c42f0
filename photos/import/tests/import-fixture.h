#pragma once
// A temporary library for import tests: a real photo.db, thumbnail cache and library folder in the
// case's temp folder, loaded the way start-up loads it, and real picture files made by the test.
#include <gtest/gtest.h>

#include <glib.h>
#include <glibmm/miscutils.h>

#include <string>

#include "photos/config/config-facade.h"
#include "photos/formats/photo-file-format.h"
#include "photos/import/library-monitor.h"
#include "photos/import/tests/temporary-library.h"
#include "photos/threads/manual-clock.h"
#include "tests/support/process.h"
#include "tests/support/test-env.h"

namespace ImportTest {

class Library : public ::testing::Test {
 protected:
  void SetUp() override {
    photos_init();
    dir = Halcyra::Test::make_temp_subdir("import");
    library = dir + "/Pictures";
    g_mkdir_with_parents(library.c_str(), 0700);
    ConfigFacade::get_instance()->set_import_dir(library);
    LibraryMonitor::internal_reset(clock);
  }
  void TearDown() override {
    if (loaded) close_library();
    LibraryMonitor::internal_reset();
  }

  // The database and the collections, empty.
  void load() {
    open_library(dir, library);
    loaded = true;
  }

  // A real JPEG at `path` below the case folder, its date in the EXIF block when given
  // ("2014:03:05 10:00:00").
  std::string jpeg(const std::string& path, const std::string& date = "", const std::string& color = "navy",
                   int width = 120, int height = 80) {
    const std::string full = dir + "/" + path;
    const std::string folder = Glib::path_get_dirname(full);
    g_mkdir_with_parents(folder.c_str(), 0700);
    Halcyra::Test::run_checked({"convert", "-size", std::to_string(width) + "x" + std::to_string(height),
                                "gradient:" + color + "-gold", "-quality", "85", full});
    if (!date.empty())
      Halcyra::Test::run_checked({"exiftool", "-q", "-overwrite_original", "-DateTimeOriginal=" + date,
                                  "-Make=Halcam", full});
    return full;
  }
  // One EXIF date for many files made by jpeg(), in one run of the tool.
  void set_date(const std::vector<std::string>& paths, const std::string& date) {
    std::vector<std::string> command{"exiftool", "-q", "-overwrite_original", "-DateTimeOriginal=" + date, "-Make=Halcam"};
    for (const auto& path : paths) command.push_back(dir + "/" + path);
    Halcyra::Test::run_checked(command);
  }
  Glib::RefPtr<Gio::File> file(const std::string& path) const { return Gio::File::create_for_path(dir + "/" + path); }
  static void run_until_idle() {
    while (g_main_context_iteration(nullptr, FALSE)) {
    }
  }

  std::string dir, library;
  std::shared_ptr<ManualClock> clock = std::make_shared<ManualClock>();
  bool loaded = false;
};

}  // namespace ImportTest
