// The chooser of files to attach, on real image and text files: the preview, the remembered folder,
// and a refusal that stops the files after it and shows the chooser again.
#include <gdkmm/pixbuf.h>
#include <glibmm/fileutils.h>
#include <glibmm/main.h>
#include <glibmm/miscutils.h>
#include <gtest/gtest.h>

#include "mail/client/composer/attachment-dialog.h"
#include "mail/client/dialogs/dialog-run.h"
#include "tests/support/gtk-input.h"
#include "tests/support/main-loop.h"
#include "tests/support/test-env.h"

namespace {

// Writes a solid-colour PNG of the given size and returns its path; the folder must exist already,
// which SetUp sees to.
std::string image(const std::string& dir, const char* name, int width, int height) {
  auto pixbuf = Gdk::Pixbuf::create(Gdk::COLORSPACE_RGB, false, 8, width, height);
  pixbuf->fill(0x3366ccff);
  const std::string path = Glib::build_filename(dir, name);
  pixbuf->save(path, "png");
  return path;
}

class AttachmentChooser : public ::testing::Test {
 protected:
  // GTK has to be initialised before a test builds its dialog. Creating the folder also succeeds
  // when it is already there.
  void SetUp() override {
    Halcyra::Test::init_gtk();
    dir = Glib::build_filename(Halcyra::Test::temp_dir(), "files");
    g_mkdir_with_parents(dir.c_str(), 0700);
  }
  // The answerer is set outside the fixture and would otherwise stay in place for the next test's
  // dialogs.
  void TearDown() override { Dialogs::set_answerer_for_testing(nullptr); }
  std::string dir;
};

// Image width and both margins add up to 186 in each case: 100 leaves 43 on either side, and 101
// leaves 85, split into 42 and 43 with the odd pixel at the end. The 181-pixel image is scaled
// down to 180, leaving 3 and 3.
TEST_F(AttachmentChooser, ImagesArePreviewedCentredInTheirColumnOtherFilesAreNot) {
  AttachmentDialog chooser(nullptr);
  struct Case {
    int width, height;
    bool shown;
    int image_width, start, end;
  };
  int n = 0;
  for (const Case& c : {Case{100, 50, true, 100, 43, 43}, Case{181, 100, true, 180, 3, 3},
                        Case{101, 20, true, 101, 42, 43}}) {
    // The counter gives each case a file of its own, so no preview can come from an earlier image.
    chooser.show_preview(image(dir, ("p" + std::to_string(n++) + ".png").c_str(), c.width, c.height));
    EXPECT_EQ(chooser.get_preview_widget_active(), c.shown) << c.width;
    ASSERT_TRUE(chooser.get_preview().get_pixbuf()) << c.width;
    EXPECT_EQ(chooser.get_preview().get_pixbuf()->get_width(), c.image_width) << c.width;
    EXPECT_EQ(chooser.get_preview().get_margin_start(), c.start) << c.width;
    EXPECT_EQ(chooser.get_preview().get_margin_end(), c.end) << c.width;
  }
  const std::string text = Glib::build_filename(dir, "notes.txt");
  Glib::file_set_contents(text, "just words");
  // The order matters: the text file follows an image, so the preview must be switched off, and
  // the next image must switch it on again before the empty path clears it.
  chooser.show_preview(text);
  EXPECT_FALSE(chooser.get_preview_widget_active());
  chooser.show_preview(image(dir, "again.png", 10, 10));
  EXPECT_TRUE(chooser.get_preview_widget_active());
  chooser.show_preview("");
  EXPECT_FALSE(chooser.get_preview_widget_active());
}

TEST_F(AttachmentChooser, ARefusedFileDropsTheRestAndTheNextChooserOpensInTheSameFolder) {
  std::vector<Glib::RefPtr<Gio::File>> files;
  for (const char* name : {"a.txt", "b.txt", "c.txt"}) {
    const std::string path = Glib::build_filename(dir, name);
    Glib::file_set_contents(path, name);
    files.push_back(Gio::File::create_for_path(path));
  }
  std::vector<std::string> offered;
  // The name is recorded before the answer is given, so the refused b.txt counts as offered while
  // c.txt must not appear at all.
  auto attach = [&](Glib::RefPtr<Gio::File> file) -> Halcyra::Task<bool> {
    offered.push_back(file->get_basename());
    co_return file->get_basename() != "b.txt";
  };
  EXPECT_FALSE(Halcyra::Test::run_task(AttachmentDialog::hand_over_async(files, attach)));
  EXPECT_EQ(offered, (std::vector<std::string>{"a.txt", "b.txt"}));

  // A chooser opens where the last accepted one was.
  AttachmentDialog::remembered_folder() = dir;
  // Built only after the remembered folder is set, so that it can pick the folder up.
  AttachmentDialog next(nullptr);
  next.show();
  // GTK's chooser loads its folder asynchronously, so the main loop has to run until the folder is
  // reported.
  EXPECT_TRUE(Halcyra::Test::run_until([&] { return next.get_current_folder() == dir; }, 10000))
      << next.get_current_folder();
  next.hide();
  EXPECT_TRUE(next.get_select_multiple());
  EXPECT_FALSE(next.get_local_only());

  // Cancelled: nothing is offered, and the caller is done.
  Dialogs::set_answerer_for_testing([](Gtk::Dialog& dialog) { dialog.response(Gtk::RESPONSE_CANCEL); });
  // Emptied so that names from the first part cannot hide an offer made here. The expected true
  // also tells cancelling apart from a refusal, which gave false above.
  offered.clear();
  EXPECT_TRUE(Halcyra::Test::run_task(next.is_finished_async(attach)));
  EXPECT_TRUE(offered.empty());
}

}  // namespace
