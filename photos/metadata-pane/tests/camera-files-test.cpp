// The metadata pane over a camera's page, read from a real card: the summary counts the camera's
// photos and videos and spans their times, and one photo shows what its file's metadata says.
#include <gtkmm/main.h>
#include <unistd.h>
#include <utime.h>

#include "photos/camera/tests/disk-camera.h"
#include "photos/core/data-view.h"
#include "photos/core/view-collection.h"
#include "photos/import/tests/import-fixture.h"
#include "photos/main/app-dirs.h"
#include "photos/metadata-pane/metadata-view.h"
#include "photos/metadata-pane/tests/group-lines.h"
#include "photos/pages/camera-import/import-page.h"

namespace {

using Strings = std::vector<std::string>;

int64_t local_time(int year, int month, int day, int hour, int minute) {
  GDateTime* time = g_date_time_new_local(year, month, day, hour, minute, 0);
  const int64_t seconds = g_date_time_to_unix(time);
  g_date_time_unref(time);
  return seconds;
}

class CameraFiles : public ImportTest::Library {
 protected:
  void SetUp() override {
    Library::SetUp();
    gtk_init(nullptr, nullptr);
    Gtk::Main::init_gtkmm_internals();
    load();
    // A video without a frame shows the program's badge, looked for beside the program.
    const std::string bin = dir + "/bin";
    g_mkdir_with_parents(bin.c_str(), 0755);
    ASSERT_EQ(symlink(PHOTOS_DATA_DIR "/icons", (bin + "/icons").c_str()), 0);
    AppDirs::init(bin + "/halcyra-photos");
  }

  // The source of the page's file of that name.
  std::shared_ptr<DataView> view_of(ImportPage& page, const std::string& filename) {
    for (const auto& object : page.get_import_sources()->get_all())
      if (auto source = std::dynamic_pointer_cast<ImportSource>(object); source && source->get_filename() == filename)
        return page.get_view()->get_view_for_source(*source);
    ADD_FAILURE() << "no file " << filename;
    return nullptr;
  }
};

TEST_F(CameraFiles, TheSummaryCountsTheCameraFilesAndOneShowsItsOwnDetails) {
  const std::string shots = "card/DCIM/100HALCY/";
  // Taken turned a quarter: 120 × 80 pixels as its camera recorded them, shown upright.
  Halcyra::Test::run_checked({"exiftool", "-q", "-overwrite_original", "-DateTimeOriginal=2014:03:05 10:00:00",
                              "-ExposureTime=1/250", "-FNumber=2.8", "-ISO=200", "-Orientation#=6",
                              "-ExifImageWidth=120", "-ExifImageHeight=80",
                              jpeg(shots + "IMG_0001.JPG")});
  Halcyra::Test::run_checked({"exiftool", "-q", "-overwrite_original", "-DateTimeOriginal=2014:03:07 12:30:00",
                              jpeg(shots + "IMG_0002.JPG")});
  // A video is timed by its file alone, here later than both photos.
  const std::string video = dir + "/" + shots + "MVI_0003.MOV";
  ASSERT_TRUE(g_file_set_contents(video.c_str(), "not a movie", -1, nullptr));
  const int64_t video_time = local_time(2014, 3, 9, 8, 15);
  const utimbuf stamp{video_time, video_time};
  ASSERT_EQ(utime(video.c_str(), &stamp), 0);

  const std::string card = dir + "/card";
  ImportPage page(disk_camera(card), "gphoto2://[disk:" + card + "]/", "Card", {});
  bool done = false;
  page.signal_idle_again().connect([&] { done = true; });
  page.ready();
  while (!done) g_main_context_iteration(nullptr, TRUE);
  ASSERT_TRUE(page.is_refreshed());
  ASSERT_EQ(page.get_import_sources()->get_count(), 3);

  const int64_t first = local_time(2014, 3, 5, 10, 0);
  MetadataView pane;
  struct Case {
    const char* selected;  // none: the whole page
    Strings lines;
  };
  const Case cases[] = {
      {nullptr,
       {"Items:|2 Photos", "|1 Video", "From:|" + Properties::get_prettyprint_date(first),
        "To:|" + Properties::get_prettyprint_date(video_time)}},
      {"IMG_0001.JPG",
       {"Date:|" + Properties::get_prettyprint_date(first), "Time:|" + Properties::get_prettyprint_time(first),
        "Size:|80 × 120", "Exposure:|1/250 s, f/2.8", "|ISO 200"}},
      {"MVI_0003.MOV",
       {"Date:|" + Properties::get_prettyprint_date(video_time),
        "Time:|" + Properties::get_prettyprint_time(video_time)}},
  };
  for (const Case& c : cases) {
    page.get_view()->unselect_all();
    if (c.selected) page.get_view()->select_marked(*page.get_view()->mark(view_of(page, c.selected)));
    pane.update_properties(page);
    // A camera file is no library item: it is told of in the summary group alone.
    EXPECT_EQ(pane.get_shown_page(), MetadataView::MULTIPLE) << (c.selected ? c.selected : "all");
    EXPECT_EQ(lines(pane.get_multiple_group()), c.lines) << (c.selected ? c.selected : "all");
  }
}

}  // namespace
