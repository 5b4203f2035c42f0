// The crop tool on a real photo of a real library, shown at full size on a canvas, driven through its
// window's controls and the pointer and key calls a photo page makes.
#include "photos/editing/crop-tool.h"

#include <gdkmm/screen.h>
#include <giomm/settings.h>
#include <gtest/gtest.h>

#include "photos/commands/command.h"
#include "photos/config/config-facade.h"
#include "photos/editing/crop-tool-window.h"
#include "photos/editing/tests/tool-canvas.h"
#include "photos/pages/photo/tests/photo-library.h"
#include "tests/support/gtk-input.h"
#include "tests/support/main-loop.h"
#include "tests/support/test-env.h"

namespace {

using EditingTools::CropTool;
using EditingToolsTest::Canvas;
using EditingToolsTest::MainWindow;
using Halcyra::Test::run_until;

// Row positions in the constraint combo, and also the values stored under last-crop-menu-choice,
// so a row inserted in the list shifts both.
constexpr int HD_ROW = 6, SQUARE_ROW = 1, SCREEN_ROW = 2, LETTER_ROW = 13, ORIGINAL_ROW = 3,
              SIX_BY_FOUR_ROW = 10, METRIC_30_20_ROW = 23;
// The shown photo's place on the surface.
constexpr int PX = 100, PY = 100;

// The arguments of one signal_applied emission. Shared ownership keeps the command usable after
// start() has replaced the tool that made it.
struct Applied {
  std::shared_ptr<Command> command;
  PixbufPtr pixbuf;
  Dimensions dim;
  bool needs_improvement = false;
};

class CropToolTest : public ::testing::Test {
 protected:
  void SetUp() override {
    ConfigFacade::internal_reset();
    window.show_all();
    ASSERT_TRUE(run_until([&] { return window.get_mapped(); }));
    photo = library.add("p.jpg", 1000, 800, 1);
  }
  // The tool is deactivated before it is dropped, and the loop is drained last so that idle work
  // queued on the way runs while the window and canvas still exist.
  void TearDown() override {
    if (tool) tool->deactivate();
    tool.reset();
    Halcyra::Test::drain_main_loop();
  }

  // A new tool on the photo shown at full size, as the page would start it.
  void start() {
    // applied and cancelled are not cleared here, so a test that starts several tools counts over
    // them all. Applying or cancelling does not end the tool either: the handlers below just
    // record, and it stays usable until the next start() or TearDown().
    if (tool) tool->deactivate();
    tool = CropTool::factory();
    crop = static_cast<CropTool*>(tool.get());
    tool->signal_applied().connect(
        [this](std::shared_ptr<Command> c, PixbufPtr p, Dimensions d, bool improve) {
          applied.push_back({std::move(c), std::move(p), d, improve});
        });
    tool->signal_cancelled().connect([this] { ++cancelled; });
    Dimensions max_dim;
    // The canvas shows the picture the tool asks for. At original scale one shown pixel is one
    // photo pixel, so the tests can compare scaled boxes with photo boxes directly.
    PixbufPtr shown = tool->get_display_pixbuf(Scaling::for_original(), photo, max_dim);
    ASSERT_TRUE(shown);
    auto surface = Cairo::ImageSurface::create(Cairo::FORMAT_ARGB32, 1200, 1000);
    canvas = std::make_shared<Canvas>(
        window, photo, surface, shown,
        GdkRectangle{PX, PY, gdk_pixbuf_get_width(shown.get()), gdk_pixbuf_get_height(shown.get())});
    tool->activate(canvas);
  }
  CropTool::CropToolWindow& crop_window() { return *crop->get_crop_tool_window(); }
  void choose(int row) { crop_window().constraint_combo.set_active(row); }
  // Box edges are inclusive, so the default box is 701 by 561 and its ratio 1.2496, not 1.25;
  // comparisons need a tolerance. The cast prevents an integer division.
  static double ratio(const Box& box) { return double(box.get_width()) / box.get_height(); }
  // A drag from (x, y) to (to_x, to_y) in the shown photo's pixels.
  void drag(int x, int y, int to_x, int to_y) {
    // A single motion jumps from the press to the end point, so the result rests on those two
    // points and not on a path between them.
    tool->on_left_click(PX + x, PY + y);
    tool->on_motion(PX + to_x, PY + to_y, GdkModifierType(0));
    tool->on_left_released(PX + to_x, PY + to_y);
  }
  // Emits focus-out-event by hand, so the entry's handlers run without real focus having to move.
  // The crop window must be realized, since its GdkWindow goes into the event.
  void leave(Gtk::Entry& entry) {
    GdkEvent* event = gdk_event_new(GDK_FOCUS_CHANGE);
    // gdk_event_free() drops a reference on the event's window, so one is taken here; otherwise
    // the live window would lose a reference it still needs.
    event->focus_change.window = GDK_WINDOW(g_object_ref(crop_window().get_window()->gobj()));
    event->focus_change.in = FALSE;
    gboolean handled = FALSE;
    g_signal_emit_by_name(entry.gobj(), "focus-out-event", event, &handled);
    gdk_event_free(event);
  }

  // Declared first so that init_gtk() runs before MainWindow is constructed: members are built in
  // declaration order.
  struct GtkReady {
    GtkReady() { Halcyra::Test::init_gtk(); }
  } gtk_ready;
  PhotoPageTest::Library library{Halcyra::Test::make_temp_subdir("crop")};
  MainWindow window;
  std::shared_ptr<PhotoPageTest::LibraryPhoto> photo;
  std::shared_ptr<Canvas> canvas;
  std::shared_ptr<EditingTools::EditingTool> tool;
  // Points into the object that tool owns, so the two must be set together.
  CropTool* crop = nullptr;
  std::vector<Applied> applied;
  int cancelled = 0;
};

TEST_F(CropToolTest, ReturnInItsWindowAppliesTheDefaultBoxAsACropCommand) {
  start();
  // With no earlier crop the box leaves 15 percent of the photo on each side: 1000 gives 150 and
  // 850, 800 gives 120 and 680. Both edges count, hence 701 by 561 below.
  EXPECT_EQ(crop->get_scaled_crop(), Box(150, 120, 850, 680));
  crop_window().show_all();
  ASSERT_TRUE(run_until([&] { return crop_window().get_mapped(); }));
  Halcyra::Test::send_key(crop_window(), GDK_KEY_PRESS, GDK_KEY_Return);
  ASSERT_EQ(applied.size(), 1u);
  const Applied& a = applied[0];
  ASSERT_TRUE(a.command);
  EXPECT_EQ(a.dim, Dimensions(701, 561));
  EXPECT_TRUE(a.needs_improvement);
  ASSERT_TRUE(a.pixbuf);
  EXPECT_EQ(Dimensions::for_pixbuf(a.pixbuf.get()), Dimensions(701, 561));
  EXPECT_EQ(a.command->get_name(), "Crop");
  // The tool hands over a command and leaves running it to the receiver. Undo must bring back a
  // photo with no crop, not one with a full-size crop.
  a.command->execute();
  ASSERT_TRUE(photo->get_crop());
  EXPECT_EQ(*photo->get_crop(), Box(150, 120, 850, 680));
  a.command->undo();
  EXPECT_FALSE(photo->has_crop());
}

TEST_F(CropToolTest, EscapeAndCancelBackOutAndKeysOfTheEnterFamilyApply) {
  for (guint key : {GDK_KEY_KP_Enter, GDK_KEY_Return}) {
    start();
    crop_window().show_all();
    ASSERT_TRUE(run_until([&] { return crop_window().get_mapped(); }));
    Halcyra::Test::send_key(crop_window(), GDK_KEY_PRESS, key);
  }
  EXPECT_EQ(applied.size(), 2u);
  start();
  crop_window().cancel_button.clicked();
  EXPECT_EQ(cancelled, 1);
  // The cancelled tool is still active, so the same window can take Escape and raise the count to
  // 2.
  crop_window().show_all();
  ASSERT_TRUE(run_until([&] { return crop_window().get_mapped(); }));
  Halcyra::Test::send_key(crop_window(), GDK_KEY_PRESS, GDK_KEY_Escape);
  EXPECT_EQ(cancelled, 2);
  EXPECT_EQ(applied.size(), 2u);
}

TEST_F(CropToolTest, AnExistingCropIsWhereTheBoxStartsAndThePhotoIsShownWhole) {
  // Set before start(), so the tool finds it on opening. The box keeps its photo coordinates
  // because the whole photo is shown; over a cropped picture it would begin at 0, 0.
  photo->set_crop(Box(100, 50, 599, 449));
  start();
  EXPECT_EQ(Dimensions::for_pixbuf(canvas->get_scaled_pixbuf().get()), Dimensions(1000, 800));
  EXPECT_EQ(crop->get_scaled_crop(), Box(100, 50, 599, 449));
}

TEST_F(CropToolTest, EachChoiceKeepsTheBoxToItsRatio) {
  // A wide photo, so that its own ratio is not the screen's.
  photo = library.add("wide.jpg", 1000, 500, 1);
  const double screen =
      double(Gdk::Screen::get_default()->get_width()) / Gdk::Screen::get_default()->get_height();
  // Guards the table below: on a 2:1 screen the original and screen rows would expect the same
  // ratio, and a mix-up of the two would go unseen.
  ASSERT_GT(std::abs(screen - 2.0), 0.05);
  struct Case {
    int row;
    double ratio;
    bool pivotable;
  };
  const Case cases[] = {
      {SQUARE_ROW, 1.0, false},       {HD_ROW, 16.0 / 9, true},
      {LETTER_ROW, 85.0 / 110, true},  // portrait in landscape orientation
      {ORIGINAL_ROW, 2.0, true},      {SCREEN_ROW, screen, true},
  };
  start();
  // One tool runs through the whole table, so each choice starts from the box the previous one
  // left, not from the default.
  for (const Case& c : cases) {
    choose(c.row);
    EXPECT_NEAR(ratio(crop->get_scaled_crop()), c.ratio, 0.01) << c.row;
    EXPECT_EQ(crop_window().pivot_reticle_button.get_sensitive(), c.pivotable) << c.row;
    EXPECT_LE(crop->get_scaled_crop().right, 999);
    EXPECT_LE(crop->get_scaled_crop().bottom, 499);
  }
}

TEST_F(CropToolTest, ThePivotTurnsSixteenByNineIntoNineBySixteenAndSquareForcesLandscape) {
  start();
  choose(HD_ROW);
  crop_window().pivot_reticle_button.clicked();
  EXPECT_EQ(crop->get_reticle_orientation(), CropTool::ReticleOrientation::PORTRAIT);
  EXPECT_NEAR(ratio(crop->get_scaled_crop()), 9.0 / 16, 0.01);
  crop_window().pivot_reticle_button.clicked();
  EXPECT_NEAR(ratio(crop->get_scaled_crop()), 16.0 / 9, 0.01);
  crop_window().pivot_reticle_button.clicked();
  // Applied, the tall box gives a crop and a preview inside the photo.
  crop_window().ok_button.clicked();
  ASSERT_EQ(applied.size(), 1u);
  ASSERT_TRUE(applied[0].pixbuf);
  EXPECT_LE(gdk_pixbuf_get_height(applied[0].pixbuf.get()), 800);
  applied[0].command->execute();
  EXPECT_NEAR(ratio(*photo->get_crop()), 9.0 / 16, 0.01);
  EXPECT_LE(photo->get_crop()->bottom, 799);
  // The tool is still in portrait from the third click. The square row has to set the orientation
  // back itself, as its pivot button is disabled.
  choose(SQUARE_ROW);
  EXPECT_EQ(crop->get_reticle_orientation(), CropTool::ReticleOrientation::LANDSCAPE);
  EXPECT_FALSE(crop_window().pivot_reticle_button.get_sensitive());
}

TEST_F(CropToolTest, TwoChoicesOfOneRatioLeaveTheBoxAlone) {
  start();
  choose(SIX_BY_FOUR_ROW);
  const Box fitted = crop->get_scaled_crop();
  choose(METRIC_30_20_ROW);
  // 6:4 and 30:20 are both 1.5. The comparison is exact, because fitting the box again could shift
  // or shrink it by a pixel.
  EXPECT_EQ(crop->get_scaled_crop(), fitted);
}

TEST_F(CropToolTest, TheLastChoiceAndCustomSizeAreKeptForTheNextCrop) {
  start();
  choose(HD_ROW);
  crop_window().ok_button.clicked();
  // GSettings aborts the process when a schema is not installed, so the test environment must
  // provide this one.
  auto settings = Gio::Settings::create("org.halcyra.photos.crop-settings");
  EXPECT_EQ(settings->get_int("last-crop-menu-choice"), HD_ROW);
  start();
  EXPECT_EQ(crop_window().constraint_combo.get_active_row_number(), HD_ROW);
  EXPECT_NEAR(ratio(crop->get_scaled_crop()), 16.0 / 9, 0.01);

  choose(CropTool::CUSTOM_ROW);
  ASSERT_TRUE(crop->is_custom_mode_shown());
  crop_window().custom_width_entry.set_text("3");
  crop_window().custom_height_entry.set_text("2");
  // Focus leaves after both texts are set, so the pair is judged as 3 by 2, which is 1.5.
  leave(crop_window().custom_height_entry);
  EXPECT_NEAR(ratio(crop->get_scaled_crop()), 1.5, 0.01);
  crop_window().ok_button.clicked();
  EXPECT_EQ(settings->get_int("last-crop-menu-choice"), CropTool::CUSTOM_ROW);
  EXPECT_EQ(settings->get_int("last-crop-width"), 3);
  EXPECT_EQ(settings->get_int("last-crop-height"), 2);

  start();
  EXPECT_TRUE(crop->is_custom_mode_shown()) << "the next crop opens on the custom size";
  EXPECT_EQ(crop_window().custom_width_entry.get_text(), "3");
  EXPECT_EQ(crop_window().custom_height_entry.get_text(), "2");
  EXPECT_NEAR(ratio(crop->get_scaled_crop()), 1.5, 0.01);
  // Back to a preset: the normal layout again.
  choose(SQUARE_ROW);
  EXPECT_FALSE(crop->is_custom_mode_shown());
  // The entries are members of the window and outlive the layout; having no parent shows they were
  // taken out of it, not merely hidden.
  EXPECT_FALSE(crop_window().custom_width_entry.get_parent());
}

TEST_F(CropToolTest, ARememberedRowOutsideTheListLeavesItUnconstrained) {
  auto settings = Gio::Settings::create("org.halcyra.photos.crop-settings");
  // 99 is past the end, -3 is below zero, and 4 is in the list but is no choice. Each must fall
  // back to row 0 with the default box.
  for (int bad : {99, -3, 4 /* a separator */}) {
    settings->set_int("last-crop-menu-choice", bad);
    start();
    EXPECT_EQ(crop_window().constraint_combo.get_active_row_number(), 0) << bad;
    EXPECT_EQ(crop->get_scaled_crop(), Box(150, 120, 850, 680)) << bad;
  }
}

TEST_F(CropToolTest, TheCustomEntriesTakeDigitsOnlyAndCorrectExtremeRatios) {
  start();
  choose(CropTool::CUSTOM_ROW);
  Gtk::Entry& width = crop_window().custom_width_entry;
  Gtk::Entry& height = crop_window().custom_height_entry;
  const struct {
    const char* pasted;
    const char* kept;
  } pastes[] = {{"12a3", "123"}, {"abc", ""}, {"-4.5", "45"}};
  // insert_text() raises the same insert signal as typing or pasting. The -1 means the whole
  // string, and pos is advanced by the call, so it is set to 0 for each case.
  for (const auto& p : pastes) {
    width.set_text("");
    int pos = 0;
    width.insert_text(p.pasted, -1, pos);
    EXPECT_EQ(width.get_text(), p.kept) << p.pasted;
  }

  // The entry that focus leaves is the one corrected. 100 by 1, left at the width, becomes 64 by
  // 1; 1 by 200, left at the width, has it raised to 3, since 200 / 64 is 3.125.
  const struct {
    const char *w, *h;
    bool leave_height;
    const char *shown_w, *shown_h;
  } cases[] = {
      {"1", "100", true, "1", "64"},    // the height is corrected to 1:64
      {"1", "200", false, "3", "200"},  // the width left: trunc(200 / 64)
      {"100", "1", false, "64", "1"},
      {"0", "", true, "1", "1"},  // empty and zero are 1
  };
  for (const auto& c : cases) {
    width.set_text(c.w);
    height.set_text(c.h);
    leave(c.leave_height ? height : width);
    EXPECT_EQ(width.get_text(), c.shown_w) << c.w << "x" << c.h;
    EXPECT_EQ(height.get_text(), c.shown_h) << c.w << "x" << c.h;
    // Even the photo's full height of 800 is just about 12 pixels wide at 1:64, so the extreme
    // cases come close to a box with no area.
    EXPECT_GT(crop->get_scaled_crop().get_width(), 1);
    EXPECT_GT(crop->get_scaled_crop().get_height(), 1);
  }
}

TEST_F(CropToolTest, UnconstrainedDragsResizeMoveAndStopAtTheMinimum) {
  start();
  // The right edge dragged onto the left one leaves nine pixels.
  drag(850, 400, 150, 400);
  EXPECT_EQ(crop->get_scaled_crop(), Box(150, 120, 158, 680));
  // Back out, then the box moved against the right edge slides along it at its width.
  drag(163, 400, 850, 400);
  // The press at 163 is five pixels right of the edge at 158 and still grabs it, well clear of the
  // left edge at 150. The edge then lands on the pointer's 850, not on 845.
  EXPECT_EQ(crop->get_scaled_crop(), Box(150, 120, 850, 680));
  drag(500, 400, 900, 300);
  // A move of +400, -100. The right edge would reach 1250, so it stops at 999 and the left one
  // follows at 999 - 700 = 299. Upwards there is room, and 120 becomes 20.
  EXPECT_EQ(crop->get_scaled_crop(), Box(299, 20, 999, 580));
  // Released with nothing grabbed.
  const Box before = crop->get_scaled_crop();
  drag(5, 790, 50, 700);
  EXPECT_EQ(crop->get_scaled_crop(), before);
  // Custom mode then opens on the dragged size.
  choose(CropTool::CUSTOM_ROW);
  EXPECT_EQ(crop_window().custom_width_entry.get_text(), "701");
  EXPECT_EQ(crop_window().custom_height_entry.get_text(), "561");
}

TEST_F(CropToolTest, ConstrainedCornerDragsFollowTheDiagonalAndRefuseTinyBoxes) {
  start();
  choose(SQUARE_ROW);
  const Box square = crop->get_scaled_crop();
  ASSERT_EQ(square.get_width(), square.get_height());
  // Outward beyond the diagonal: the pointer's height drives the size.
  drag(square.right, square.bottom, square.right + 10, square.bottom + 40);
  Box grown = crop->get_scaled_crop();
  // The pointer went 10 right and 40 down. A square that grows 40 down must grow 40 right as well,
  // so its right edge passes the pointer.
  EXPECT_EQ(grown.bottom, square.bottom + 40);
  EXPECT_EQ(grown.right - grown.left, grown.bottom - grown.top);
  // Onto the opposite corner: a box that small is refused.
  drag(grown.right, grown.bottom, grown.left + 3, grown.top + 3);
  // Four pixels a side is under the least size. A constrained drag is then dropped whole, where an
  // unconstrained one stops at nine pixels.
  EXPECT_EQ(crop->get_scaled_crop(), grown);
  // Out of the photo: refused too.
  drag(grown.right, grown.bottom, grown.right + 400, 799);
  // Not clamped to the photo either, as trimming one side would break the ratio.
  EXPECT_EQ(crop->get_scaled_crop(), grown);
}

TEST_F(CropToolTest, OnAStraightenedPhotoAConstrainedMoveTheEdgeWouldCutIsRefused) {
  photo->set_straighten(10.0);
  start();
  choose(SQUARE_ROW);
  const Box square = crop->get_scaled_crop();
  const GdkPoint centre = square.get_center();
  // Against the right edge: the tilted photo's corner would cut the box.
  drag(centre.x, centre.y, centre.x + 400, centre.y);
  EXPECT_EQ(crop->get_scaled_crop(), square);
  // Unconstrained, the box slides instead: moved, at its size, on the (larger, tilted) picture.
  choose(0);
  const Box before = crop->get_scaled_crop();
  const GdkRectangle shown = canvas->get_scaled_pixbuf_position();
  // Turned by 10 degrees, 1000x800 needs a frame about 1000 cos 10 + 800 sin 10 = 1124 wide, whose
  // corners hold no photo.
  ASSERT_GT(shown.width, 1000) << "the straightened picture is shown whole";
  drag(centre.x, centre.y, centre.x + 400, centre.y);
  const Box moved = crop->get_scaled_crop();
  EXPECT_GT(moved.left, before.left);
  EXPECT_EQ(moved.get_dimensions(), before.get_dimensions());
  EXPECT_LT(moved.right, shown.width - 1) << "kept off the tilted photo's missing corner";
}

TEST_F(CropToolTest, TheSizeLabelDuringADragIsInThePhotosOwnPixels) {
  // Shown at a tenth of its size: a label of the shown size would read 71x57.
  tool = CropTool::factory();
  crop = static_cast<CropTool*>(tool.get());
  // start() would show the photo at full size, where both labels read the same, so the canvas is
  // built by hand here.
  PixbufPtr tenth = PixbufPtr::adopt(gdk_pixbuf_new(GDK_COLORSPACE_RGB, false, 8, 100, 80));
  gdk_pixbuf_fill(tenth.get(), 0x2080c0ff);
  auto surface = Cairo::ImageSurface::create(Cairo::FORMAT_ARGB32, 600, 500);
  canvas = std::make_shared<Canvas>(window, photo, surface, tenth, GdkRectangle{200, 200, 100, 80});
  tool->activate(canvas);
  EXPECT_EQ(crop->get_scaled_crop(), Box(15, 12, 85, 68));
  // Surface (250, 240) is (50, 40) on the picture, inside the box. The button stays down because
  // the label belongs to a drag in progress.
  tool->on_left_click(250, 240);
  tool->paint(canvas->get_default_ctx());
  surface->flush();
  // The label's translucent plate spans the text's width plus 5 pixels each side, centred on the box.
  Cairo::TextExtents photo_size, shown_size;
  auto probe = Cairo::Context::create(surface);
  probe->select_font_face("Sans", Cairo::FONT_SLANT_NORMAL, Cairo::FONT_WEIGHT_NORMAL);
  // These widths fit the tool's label only while it is drawn in the same face at cairo's default
  // size.
  probe->get_text_extents("701x561", photo_size);
  probe->get_text_extents("71x57", shown_size);
  ASSERT_GT(std::abs(photo_size.width - shown_size.width), 3) << "the probe cannot tell the labels apart";
  // Under the baseline, where no glyph reaches, the plate lightens the photo's blue.
  auto on_plate = [&](int x, int y) {
    // Byte 2 of a little-endian ARGB32 pixel is red. The photo's red is 0x20, far below the
    // threshold, so a brighter pixel belongs to the plate.
    return surface->get_data()[y * surface->get_stride() + x * 4 + 2] > 0x60;
  };
  // The centre of the 71x57 box: x is 200 + 15 + 35 = 250 and the row 200 + 12 + 28 + 2 = 242. The
  // scans go outwards from there and stop at the picture's edges.
  const int centre_x = 200 + 15 + 71 / 2, row = 200 + 12 + 57 / 2 + 2;
  int left = centre_x, right = centre_x;
  while (left > 200 && on_plate(left - 1, row)) --left;
  while (right < 299 && on_plate(right + 1, row)) ++right;
  EXPECT_NEAR(right - left + 1, photo_size.width + 10, 2);
}

TEST_F(CropToolTest, ARescaledPhotoAndANewSurfaceKeepTheFramedBoxOnThePhoto) {
  start();
  // The page shows the photo at half size on a new surface.
  PixbufPtr half = PixbufPtr::adopt(gdk_pixbuf_new(GDK_COLORSPACE_RGB, false, 8, 500, 400));
  gdk_pixbuf_fill(half.get(), 0x2080c0ff);
  canvas->resized_pixbuf(Dimensions(1000, 800), half, GdkRectangle{PX, PY, 500, 400});
  // Half of Box(150, 120, 850, 680). The old size passed above is what the new one is measured
  // against.
  EXPECT_EQ(crop->get_scaled_crop(), Box(75, 60, 425, 340));
  auto surface = Cairo::ImageSurface::create(Cairo::FORMAT_ARGB32, 700, 600);
  canvas->set_surface(Cairo::Context::create(surface), Dimensions(700, 600));
  tool->paint(canvas->get_default_ctx());
  surface->flush();
  auto drawn = [&](int x, int y) {
    const unsigned char* p = surface->get_data() + (PY + y) * surface->get_stride() + (PX + x) * 4;
    return (uint32_t(p[2]) << 16) | (uint32_t(p[1]) << 8) | p[0];
  };
  // One black line, two white ones inside it, the photo within and darkened without.
  EXPECT_EQ(drawn(75, 200), 0x000000u);
  EXPECT_EQ(drawn(76, 200), 0xffffffu);
  EXPECT_EQ(drawn(77, 200), 0xffffffu);
  EXPECT_EQ(drawn(250, 200), 0x2080c0u);
  // Column 30 is left of the box, where each channel is halved: 0x20, 0x80, 0xc0 become 0x10,
  // 0x40, 0x60.
  EXPECT_EQ(drawn(30, 200), 0x104060u);
}

TEST_F(CropToolTest, APhotoNineBySevenPixelsIsTheLeastThatCanBeCropped) {
  // Each side is put at 8 while the other is ample, so checking just one of them would not pass.
  // Nine is also the least width a drag leaves.
  const struct {
    int width, height;
    bool available;
  } cases[] = {{8, 100, false}, {100, 8, false}, {9, 9, true}};
  for (const auto& c : cases) {
    auto small = library.add("small" + std::to_string(c.width) + "x" + std::to_string(c.height) + ".jpg",
                             c.width, c.height, 0);
    EXPECT_EQ(CropTool::is_available(*small, Scaling::for_original()), c.available)
        << c.width << "x" << c.height;
  }
}

}  // namespace
