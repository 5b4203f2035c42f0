// The rename editors in a real window under Xvfb: typed keys, the ending keys, Ctrl+Z, selections,
// the cursor, and the outline drawn around the multi-line editor.
#include <gdk/gdkkeysyms.h>
#include <gtest/gtest.h>
#include <gtkmm/main.h>
#include <gtkmm/offscreenwindow.h>
#include <gtkmm/window.h>

#include <memory>

#include "platform/files-core/gtk/multi-line-editable-label.h"
#include "platform/files-core/gtk/single-line-editable-label.h"
#include "tests/support/gtk-input.h"
#include "tests/support/main-loop.h"

using Vindle::AbstractEditableLabel;
using Vindle::MultiLineEditableLabel;
using Vindle::SingleLineEditableLabel;

namespace {

class EditableLabel : public ::testing::Test {
 protected:
  static void SetUpTestSuite() {
    gtk_init(nullptr, nullptr);
    Gtk::Main::init_gtkmm_internals();
    // Without a window manager the window's focus-in can arrive after a test has selected part of
    // the name, and an entry then selects all of it; in a view the window is active long before.
    g_object_set(gtk_settings_get_default(), "gtk-entry-select-on-focus", FALSE, nullptr);
  }
  // Puts the editor in a shown window and starts editing `text` as a renderer would.
  void show(AbstractEditableLabel& label, const std::string& text) {
    window_.add(label);
    window_.show_all();
    ASSERT_TRUE(Halcyra::Test::run_until([&] { return label.get_mapped(); }));
    removed_ = 0;
    label.signal_remove_widget().connect([this] { ++removed_; });
    label.signal_editing_done().connect([this] { ++done_; });
    label.set_text(text);
    label.start_editing(nullptr);
    Halcyra::Test::drain_main_loop();
  }
  void key(guint keyval, guint state = 0) {
    Halcyra::Test::press_key(window_, keyval, state);
    Halcyra::Test::drain_main_loop();
  }
  Gtk::Window window_;
  int removed_ = 0;
  int done_ = 0;
};

}  // namespace

TEST_F(EditableLabel, TypingANameAndReturnEndsEditingWithTheNewName) {
  SingleLineEditableLabel label;
  int activated = 0;
  label.entry().signal_activate().connect([&] { ++activated; });
  show(label, "report.pdf");
  label.select_region(0, 6);
  Halcyra::Test::type_text(window_, "summary");
  Halcyra::Test::drain_main_loop();
  EXPECT_EQ(label.entry().get_text(), "summary.pdf");
  key(GDK_KEY_Return);
  EXPECT_EQ(removed_, 1);
  EXPECT_EQ(done_, 0);
  EXPECT_FALSE(label.get_editing_canceled());
  EXPECT_EQ(label.get_text(), "summary.pdf");
  EXPECT_EQ(activated, 0) << "Return reached the entry";
}

TEST_F(EditableLabel, EndingKeysInBothEditors) {
  struct Case {
    guint keyval;
    bool canceled;
  } cases[] = {{GDK_KEY_Return, false}, {GDK_KEY_KP_Enter, false}, {GDK_KEY_Escape, true}};
  for (bool multi : {false, true}) {
    for (const auto& c : cases) {
      SCOPED_TRACE(std::string(multi ? "multi-line " : "single-line ") + gdk_keyval_name(c.keyval));
      std::unique_ptr<AbstractEditableLabel> label;
      if (multi)
        label = std::make_unique<MultiLineEditableLabel>();
      else
        label = std::make_unique<SingleLineEditableLabel>();
      show(*label, "name");
      label->set_editing_canceled(!c.canceled);
      label->set_position(-1);
      key(c.keyval);
      EXPECT_EQ(removed_, 1);
      EXPECT_EQ(label->get_editing_canceled(), c.canceled);
      // The key went no further: no line break, nothing typed.
      EXPECT_EQ(label->get_text(), "name");
      window_.remove();
    }
  }
}

TEST_F(EditableLabel, ControlZPutsBackTheStartingTextAndShiftedZDoesNothing) {
  for (bool multi : {false, true}) {
    SCOPED_TRACE(multi ? "multi-line" : "single-line");
    std::unique_ptr<AbstractEditableLabel> label;
    if (multi)
      label = std::make_unique<MultiLineEditableLabel>();
    else
      label = std::make_unique<SingleLineEditableLabel>();
    show(*label, "holiday.jpg");
    label->select_region(0, 7);
    Halcyra::Test::type_text(window_, "trip");
    Halcyra::Test::drain_main_loop();
    ASSERT_EQ(label->get_text(), "trip.jpg");
    key(GDK_KEY_Z, GDK_CONTROL_MASK | GDK_SHIFT_MASK);
    EXPECT_EQ(label->get_text(), "trip.jpg");
    key(GDK_KEY_z, GDK_CONTROL_MASK);
    EXPECT_EQ(label->get_text(), "holiday.jpg");
    EXPECT_EQ(removed_, 0);
    window_.remove();
  }
}

TEST_F(EditableLabel, SelectionsAndTheCursorDifferAsEachEditorDefinesThem) {
  SingleLineEditableLabel single;
  MultiLineEditableLabel multi;
  int start = -1, end = -1;
  for (AbstractEditableLabel* label :
       {static_cast<AbstractEditableLabel*>(&single), static_cast<AbstractEditableLabel*>(&multi)}) {
    show(*label, "été.txt");
    EXPECT_EQ(label->get_chars(0, -1), "été.txt");
    label->select_region(0, -1);
    EXPECT_TRUE(label->get_selection_bounds(start, end));
    EXPECT_EQ(std::make_pair(start, end), std::make_pair(0, 7));
    label->select_region(0, 3);
    EXPECT_TRUE(label->get_selection_bounds(start, end));
    EXPECT_EQ(label->get_chars(start, end), "été");
    label->set_position(-1);
    EXPECT_EQ(label->get_position(), 7);
    window_.remove();
  }
  // 0 to 0: nothing in the entry, the whole text in the text view.
  single.select_region(0, 0);
  EXPECT_FALSE(single.get_selection_bounds(start, end));
  multi.select_region(0, 0);
  EXPECT_TRUE(multi.get_selection_bounds(start, end));
  EXPECT_EQ(std::make_pair(start, end), std::make_pair(0, 7));
  // The toolkit's editable calls reach the same operations.
  gtk_editable_select_region(GTK_EDITABLE(multi.Gtk::Frame::gobj()), 4, 7);
  EXPECT_EQ(multi.get_chars(4, 7), "txt");
  EXPECT_TRUE(multi.get_selection_bounds(start, end));
  EXPECT_EQ(std::make_pair(start, end), std::make_pair(4, 7));

  multi.set_line_wrap(true);
  EXPECT_EQ(multi.textview().get_wrap_mode(), Gtk::WRAP_CHAR);
  multi.set_line_wrap_mode(Pango::WRAP_WORD);
  EXPECT_EQ(multi.textview().get_wrap_mode(), Gtk::WRAP_WORD);
  multi.set_line_wrap(false);
  EXPECT_EQ(multi.textview().get_wrap_mode(), Gtk::WRAP_NONE);
}

namespace {
// What the offscreen window shows, once every pending drawing has been done.
uint32_t pixel(Gtk::OffscreenWindow& window, int x, int y) {
  Halcyra::Test::drain_main_loop();
  auto pix = window.get_pixbuf();
  const guint8* p = pix->get_pixels() + y * pix->get_rowstride() + x * pix->get_n_channels();
  return (uint32_t(p[0]) << 16) | (uint32_t(p[1]) << 8) | p[2];
}
double red(uint32_t p) { return ((p >> 16) & 0xff) / 255.0; }
}  // namespace

TEST_F(EditableLabel, TheOutlineIsDrawnInTheTextColourOnlyWhenAsked) {
  Gtk::OffscreenWindow offscreen;
  MultiLineEditableLabel label;
  label.set_text("outlined");
  offscreen.add(label);
  offscreen.show_all();
  ASSERT_TRUE(
      Halcyra::Test::run_until([&] { return label.get_allocated_width() > 10 && label.get_mapped(); }));
  const int w = label.get_allocated_width(), h = label.get_allocated_height();
  // Each wait ends with a drawing done in the state just set, not one that was already pending.
  int draws = 0;
  bool drawn_with_outline = false;
  label.signal_draw().connect(
      [&](const Cairo::RefPtr<Cairo::Context>&) {
        ++draws;
        drawn_with_outline = label.get_draw_outline();
        return false;
      },
      true);
  auto redrawn = [&](int) {
    const int before = draws;
    return Halcyra::Test::run_until(
        [&] { return draws > before && drawn_with_outline == label.get_draw_outline(); });
  };
  label.queue_draw();
  ASSERT_TRUE(redrawn(0));
  const uint32_t edge_before = pixel(offscreen, 0, h / 2), inside_before = pixel(offscreen, w / 2, 1);
  label.set_draw_outline(true);
  ASSERT_TRUE(redrawn(1));
  const uint32_t edge_after = pixel(offscreen, 0, h / 2), inside_after = pixel(offscreen, w / 2, 1);
  auto context = label.get_style_context();
  Gdk::RGBA fg = context->get_color(context->get_state());
  // The left edge column is half covered by the one-pixel line: it moves towards the text colour.
  EXPECT_NE(edge_before, edge_after);
  EXPECT_LT(std::abs(red(edge_after) - fg.get_red()), std::abs(red(edge_before) - fg.get_red()));
  EXPECT_EQ(inside_before, inside_after);
  label.set_draw_outline(false);
  ASSERT_TRUE(redrawn(2));
  EXPECT_EQ(pixel(offscreen, 0, h / 2), edge_before);
}
