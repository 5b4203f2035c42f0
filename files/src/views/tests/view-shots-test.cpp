// One folder in the grid, the list and a column of the column view, each drawn in the test host's
// window and kept as a picture in test-output: what a person would see of it.
#include <gdk/gdk.h>
#include <glib/gstdio.h>
#include <gtest/gtest.h>

#include <cstring>

#include "files/src/views/column-view.h"
#include "files/src/views/icon-view.h"
#include "files/src/views/list-view.h"
#include "files/src/views/tests/view-fixture.h"

namespace {

using Halcyra::Test::run_until;
using ViewTest::write_file;

// Shows one small folder in the grid, the list and a column in turn, checks the names in the model
// and that the window has really been drawn. shoot() repeats shot() until enough pixels differ
// from the background, and shot() writes the picture on each try, so the file kept is the last one
// taken, also when the case fails.
class ViewShots : public ViewTest::Fixture {
 protected:
  void SetUp() override {
    Fixture::SetUp();
    g_mkdir(at("Pictures").c_str(), 0700);
    write_file(at("Pictures/inside.txt"), "i");
    write_file(at("notes.txt"), "some notes");
    write_file(at("script.sh"), "#!/bin/sh\n");
    // A real picture, wider than high, for the views to show among the text files.
    GdkPixbuf* pixels = gdk_pixbuf_new(GDK_COLORSPACE_RGB, FALSE, 8, 64, 48);
    gdk_pixbuf_fill(pixels, 0x2060c0ff);
    gdk_pixbuf_save(pixels, at("blue.png").c_str(), "png", nullptr, nullptr);
    g_object_unref(pixels);
  }
  // The view's window once drawn with at least `ink` pixels unlike the background, kept as `name`.
  ::testing::AssertionResult shoot(const std::string& name, int ink) {
    int inked = 0;
    if (run_until([&] { return (inked = shot(name)) >= ink; })) return ::testing::AssertionSuccess();
    return ::testing::AssertionFailure() << name << " shows " << inked << " pixels";
  }
  int shot(const std::string& name) {
    // Redrawn and the loop drained first, so that the pixels read are those of the present state.
    view->queue_draw();
    Halcyra::Test::drain_main_loop();
    GdkWindow* w = view->get_window()->gobj();
    const int width = gdk_window_get_width(w), height = gdk_window_get_height(w);
    GdkPixbuf* shot = gdk_pixbuf_get_from_window(w, 0, 0, width, height);
    // No picture counts as nothing drawn, and shoot() tries again.
    if (!shot) return 0;
    gdk_pixbuf_save(shot, (std::string(FILES_VIEWS_TEST_OUTPUT) + "/" + name).c_str(), "png", nullptr, nullptr);
    const guchar* px = gdk_pixbuf_get_pixels(shot);
    const int stride = gdk_pixbuf_get_rowstride(shot), n = gdk_pixbuf_get_n_channels(shot);
    // The background is sampled two pixels in from the bottom right corner, at (638, 478) in a
    // view of 640 by 480; the rows must not reach that far.
    const guchar* bg = px + (height - 2) * stride + (width - 2) * n;
    int inked = 0;
    // Compares red, green and blue only, and steps by the stride, as rows may be padded.
    for (int y = 0; y < height; ++y)
      for (int x = 0; x < width; ++x) inked += std::memcmp(px + y * stride + x * n, bg, 3) != 0;
    g_object_unref(shot);
    return inked;
  }
  std::vector<std::string> names() {
    auto shown = shown_names();
    std::sort(shown.begin(), shown.end());
    return shown;
  }
  // In byte order, as names() sorts: the capital P comes before the small letters.
  const std::vector<std::string> expected{"Pictures", "blue.png", "notes.txt", "script.sh"};
};

TEST_F(ViewShots, OneFolderInTheGridTheListAndAColumn) {
  show<FM::IconView>();
  EXPECT_EQ(names(), expected);
  EXPECT_TRUE(shoot("folder-in-icon-view.png", 1000));

  // The old view goes first: show() replaces the slot it was made on, and the window holds a
  // single child.
  view.reset();
  auto& list = show<FM::ListView>();
  EXPECT_EQ(names(), expected);
  list.get_tree_view()->expand_row(path_of("Pictures"), false);
  // The expanded row has a child without a file until the subfolder is loaded; a picture taken
  // earlier would lack inside.txt.
  ASSERT_TRUE(run_until([&] {
    auto row = list.get_model()->get_iter(path_of("Pictures"));
    Glib::RefPtr<GOF::File> child;
    if (!row->children().empty()) row->children().begin()->get_value(FM::ListModel::FILE_COLUMN, child);
    return child && child->get_display_name() == "inside.txt";
  }));
  EXPECT_TRUE(shoot("folder-in-list-view.png", 1000));

  view.reset();
  auto& column = show<FM::ColumnView>();
  EXPECT_EQ(names(), expected);
  // Unlike the list, a column does not nest folders, so its rows get no placeholder children.
  EXPECT_FALSE(column.get_model()->get_has_child());
  EXPECT_TRUE(shoot("folder-in-column-view.png", 500));
}

}  // namespace
