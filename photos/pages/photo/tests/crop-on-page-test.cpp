// The crop tool on the photo page: started from its toolbar button, dragged with the pointer on the
// page, applied from its window or the page, and its command run on the photo of a real library.
#include <glibmm/fileutils.h>

#include "photos/db/photo-table.h"
#include "photos/editing/crop-tool.h"
#include "photos/editing/crop-tool-window.h"
#include "photos/pages/photo/tests/photo-page-fixture.h"

namespace {

using EditingTools::CropTool;
using Halcyra::Test::run_until;

class CropOnPageTest : public PhotoPageTest::PhotoPageFixture {
 protected:
  void SetUp() override {
    PhotoPageFixture::SetUp();
    // The program's own crop tool in place of the stand-in.
    EditingHostPage::set_tool(EditingHostPage::Tool::CROP, {CropTool::factory, CropTool::is_available, {}});
  }
  CropTool& start_crop() {
    page->get_tool_button(EditingHostPage::Tool::CROP).set_active(true);
    auto* tool = dynamic_cast<CropTool*>(page->get_current_tool().get());
    if (!tool) throw std::runtime_error("the crop tool did not start");
    return *tool;
  }
  void motion(int x, int y) {
    GdkWindow* window = page->canvas.get_window()->gobj();
    GdkEvent* event = gdk_event_new(GDK_MOTION_NOTIFY);
    event->motion.window = GDK_WINDOW(g_object_ref(window));
    event->motion.send_event = TRUE;
    event->motion.x = x;
    event->motion.y = y;
    event->motion.state = GDK_BUTTON1_MASK;
    gdk_event_set_device(event, gdk_seat_get_pointer(gdk_display_get_default_seat(gdk_window_get_display(window))));
    gtk_main_do_event(event);
    gdk_event_free(event);
  }
  // A drag on the page in the shown photo's pixels.
  void drag(int x, int y, int to_x, int to_y) {
    const GdkRectangle p = page->get_scaled_pixbuf_position();
    GdkWindow* window = page->canvas.get_window()->gobj();
    Halcyra::Test::send_button(window, GDK_BUTTON_PRESS, p.x + x, p.y + y, 1);
    motion(p.x + to_x, p.y + to_y);
    Halcyra::Test::send_button(window, GDK_BUTTON_RELEASE, p.x + to_x, p.y + to_y, 1);
  }
  std::optional<std::string> stored_transformations() {
    return PhotoTable::get_instance()->get_raw_transformations(photos[0]->get_photo_id());
  }
};

TEST_F(CropOnPageTest, ADraggedCropAppliedFromItsWindowIsStoredAndTheFileIsKept) {
  show(0);
  const std::string file_before = Glib::file_get_contents(photos[0]->get_file()->get_path());
  CropTool& tool = start_crop();
  EXPECT_EQ(Dimensions::for_pixbuf(page->get_unscaled_pixbuf().get()).get_aspect_ratio(), 1600.0 / 1200);
  const GdkRectangle p = page->get_scaled_pixbuf_position();
  const Dimensions shown(p.width, p.height);
  // The default box, then its right edge dragged in to the middle of the photo.
  EXPECT_EQ(tool.get_scaled_crop(), Box(1600 * 15 / 100, 1200 * 15 / 100, 1600 - 240, 1200 - 180)
                                        .get_scaled_similar(Dimensions(1600, 1200), shown));
  drag(tool.get_scaled_crop().right, p.height / 2, p.width / 2, p.height / 2);
  const Box dragged = tool.get_scaled_crop();
  EXPECT_EQ(dragged.right, p.width / 2);
  const Box expected = dragged.get_scaled_similar(shown, Dimensions(1600, 1200));

  auto* window = tool.get_crop_tool_window();
  ASSERT_TRUE(window);
  ASSERT_TRUE(run_until([&] { return window->get_mapped(); })) << "the page shows the tool's window";
  Halcyra::Test::send_key(*window, GDK_KEY_PRESS, GDK_KEY_Return);
  EXPECT_FALSE(page->has_current_tool());
  EXPECT_FALSE(page->get_tool_button(EditingHostPage::Tool::CROP).get_active());
  ASSERT_TRUE(photos[0]->get_crop());
  EXPECT_EQ(*photos[0]->get_crop(), expected);
  EXPECT_EQ(photos[0]->get_dimensions(), expected.get_dimensions());
  // The crop is kept in the library's table; the photo's file is untouched.
  ASSERT_TRUE(stored_transformations());
  EXPECT_NE(stored_transformations()->find("[crop]"), std::string::npos) << *stored_transformations();
  EXPECT_EQ(Glib::file_get_contents(photos[0]->get_file()->get_path()), file_before);
  // The cropped picture replaces the quick preview once it is read.
  ASSERT_TRUE(run_until([&] {
    PixbufPtr shown_now = page->get_unscaled_pixbuf();
    return shown_now && std::abs(Dimensions::for_pixbuf(shown_now.get()).get_aspect_ratio() -
                                 expected.get_dimensions().get_aspect_ratio()) < 0.02;
  }));

  ASSERT_TRUE(AppWindow::get_command_manager()->undo());
  EXPECT_FALSE(photos[0]->has_crop());
  EXPECT_EQ(photos[0]->get_dimensions(), Dimensions(1600, 1200));
}

TEST_F(CropOnPageTest, EnterOnThePageAppliesAndEscapeCancels) {
  show(0);
  start_crop();
  key(GDK_KEY_Escape);
  EXPECT_FALSE(page->has_current_tool());
  EXPECT_FALSE(photos[0]->has_crop());
  start_crop();
  key(GDK_KEY_KP_Enter);
  EXPECT_FALSE(page->has_current_tool());
  EXPECT_TRUE(photos[0]->has_crop());
  // A cropped photo starts the tool on its crop, on the whole picture.
  const Box applied = *photos[0]->get_crop();
  CropTool& again = start_crop();
  const GdkRectangle p = page->get_scaled_pixbuf_position();
  EXPECT_NEAR(double(p.width) / p.height, 1600.0 / 1200, 0.01);
  EXPECT_EQ(again.get_scaled_crop().get_scaled_similar(Dimensions(p.width, p.height), Dimensions(1600, 1200)).left,
            applied.left);
}

TEST_F(CropOnPageTest, TheCropButtonFollowsThePhotosSize) {
  auto tiny = library.add("tiny.jpg", 8, 8, 0);
  controller->add(std::make_shared<PhotoView>(tiny));
  show(0);
  EXPECT_TRUE(page->get_tool_button(EditingHostPage::Tool::CROP).get_sensitive());
  page->display_copy_of(controller, tiny);
  // The page's actions follow the selection from an idle callback.
  auto sensitive = [&](bool button, bool action) {
    return run_until([&] {
      return page->get_tool_button(EditingHostPage::Tool::CROP).get_sensitive() == button &&
             page->get_action("Crop")->get_sensitive() == action;
    });
  };
  EXPECT_TRUE(sensitive(false, false));
  page->display_copy_of(controller, photos[1]);
  EXPECT_TRUE(sensitive(true, true));
}

}  // namespace
