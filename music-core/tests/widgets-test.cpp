// The album card and the settings page as drawn: what appears on screen, where, and after changes.
// Screenshots go to the build tree's screenshots folder.
#include <gtest/gtest.h>

#include <string>

#include "sonque-widgets.h"
#include "tests/support/main-loop.h"
#include "tests/support/test-env.h"

namespace {

// Writes a 64 by 64 picture of one colour, given as 0xRRGGBBAA, so a sample taken well inside it
// is the same at whatever scale it is drawn. Each name gets its own file.
std::string solid_png(const char* name, guint32 rgba) {
  std::string path = Halcyra::Test::temp_dir() + "/" + name + ".png";
  GdkPixbuf* pixbuf = gdk_pixbuf_new(GDK_COLORSPACE_RGB, TRUE, 8, 64, 64);
  gdk_pixbuf_fill(pixbuf, rgba);
  EXPECT_TRUE(gdk_pixbuf_save(pixbuf, path.c_str(), "png", nullptr, nullptr));
  g_object_unref(pixbuf);
  return path;
}

void set_icon(GtkWidget* image, const std::string& path) {
  GFile* file = g_file_new_for_path(path.c_str());
  GIcon* icon = g_file_icon_new(file);
  // The property takes its own reference to the icon, so the local ones are dropped below.
  g_object_set(image, "gicon", icon, nullptr);
  g_object_unref(icon);
  g_object_unref(file);
}

// The colour at a point of what the offscreen window shows now, as 0xRRGGBB.
guint32 colour_at(GtkWidget* window, int x, int y, const char* screenshot = nullptr) {
  // There may be no picture yet. The answer is then 0xffffffff, which no 24-bit colour equals, so
  // a polling caller goes on waiting.
  GdkPixbuf* shot = gtk_offscreen_window_get_pixbuf(GTK_OFFSCREEN_WINDOW(window));
  if (!shot) return 0xffffffffu;
  if (screenshot) {
    // Neither the folder nor the save is checked: a failure costs the screenshot, not the test.
    g_mkdir_with_parents(SONQUE_TEST_OUTPUT_DIR, 0755);
    gdk_pixbuf_save(shot, (std::string(SONQUE_TEST_OUTPUT_DIR) + "/" + screenshot).c_str(), "png", nullptr,
                    nullptr);
  }
  // Rows can be padded, so the offset goes by rowstride and not by width. With a rowstride of 640
  // and 4 channels, the point (2, 3) starts at byte 3 * 640 + 2 * 4 = 1928.
  const guchar* p =
      gdk_pixbuf_get_pixels(shot) + y * gdk_pixbuf_get_rowstride(shot) + x * gdk_pixbuf_get_n_channels(shot);
  guint32 rgb = (p[0] << 16) | (p[1] << 8) | p[2];
  g_object_unref(shot);
  return rgb;
}

TEST(AlbumImage, DrawsItsIconAsACardAndFollowsChanges) {
  // GTK must be initialised before the first widget is made; further calls in the same process do
  // no harm.
  gtk_init(nullptr, nullptr);
  GtkWidget* window = gtk_offscreen_window_new();
  GtkWidget* image = GTK_WIDGET(sonque_widgets_album_image_new());
  EXPECT_TRUE(gtk_style_context_has_class(gtk_widget_get_style_context(image), "album"));
  EXPECT_EQ(gtk_image_get_pixel_size(GTK_IMAGE(image)), 128);
  set_icon(image, solid_png("red", 0xff0000ff));
  gtk_container_add(GTK_CONTAINER(window), image);
  gtk_widget_show_all(window);

  // 128 pixels plus the 12 px margin and 3 px border on each side.
  int minimum = 0, natural = 0;
  gtk_widget_get_preferred_width(image, &minimum, &natural);
  EXPECT_EQ(natural, 128 + 2 * (12 + 3));
  gtk_widget_get_preferred_height(image, &minimum, &natural);
  EXPECT_EQ(natural, 128 + 2 * (12 + 3));

  GtkAllocation a;
  gtk_widget_get_allocation(image, &a);
  int cx = a.x + a.width / 2, cy = a.y + a.height / 2;
  // Drawing takes turns of the main loop, so the colour is polled. A time-out ends the test, as
  // the later checks need a drawn picture.
  ASSERT_TRUE(Halcyra::Test::run_until([&] { return colour_at(window, cx, cy) == 0xff0000; }, 20000));
  // Called only for the screenshot; the colour is already known.
  colour_at(window, cx, cy, "album-image-red.png");
  // The corner of the card's margin is not covered by the picture.
  EXPECT_NE(colour_at(window, a.x + 2, a.y + 2), 0xff0000u);

  // The window still shows red at this point, so the wait succeeds only if the widget redraws
  // after its icon changes.
  set_icon(image, solid_png("blue", 0x0000ffff));
  EXPECT_TRUE(Halcyra::Test::run_until([&] { return colour_at(window, cx, cy) == 0x0000ff; }, 20000));
  colour_at(window, cx, cy, "album-image-blue.png");
  // Destroys the image along with its window.
  gtk_widget_destroy(window);
}

TEST(SettingsPage, StacksSectionsAndOptionsRowByRow) {
  gtk_init(nullptr, nullptr);
  auto* page = sonque_settings_window_note_book_page_new("General");
  EXPECT_STREQ(sonque_settings_window_note_book_page_get_name(page), "General");
  // The title carries an underscore and tags to show how add_section treats it: the check below
  // expects the underscore gone and the tags kept as literal text.
  GtkWidget* section = gtk_label_new_with_mnemonic("_Library <b>x</b>");
  GtkWidget* switch_label = gtk_label_new("Write tags");
  GtkWidget* switcher = gtk_switch_new();
  GtkWidget* combo_label = gtk_label_new("Folder");
  GtkWidget* combo = gtk_combo_box_text_new();
  gtk_combo_box_text_append_text(GTK_COMBO_BOX_TEXT(combo), "Music");
  gtk_combo_box_set_active(GTK_COMBO_BOX(combo), 0);
  GtkWidget* full = gtk_button_new_with_label("Rescan");
  // Each add call places its widgets at this row and then advances it by one, so four calls take
  // it from 0 to 4.
  gint row = 0;
  sonque_settings_window_note_book_page_add_section(page, GTK_LABEL(section), &row);
  sonque_settings_window_note_book_page_add_option(page, GTK_LABEL(switch_label), switcher, &row);
  sonque_settings_window_note_book_page_add_option(page, GTK_LABEL(combo_label), combo, &row);
  sonque_settings_window_note_book_page_add_full_option(page, full, &row);
  EXPECT_EQ(row, 4);
  // The expected grid has four columns: a label takes column 0, its control columns 1 to 3, and a
  // full option all four.
  struct Cell {
    GtkWidget* widget;
    int left, top, width;
  } cells[] = {{section, 0, 0, 1},     {switch_label, 0, 1, 1}, {switcher, 1, 1, 3},
               {combo_label, 0, 2, 1}, {combo, 1, 2, 3},        {full, 0, 3, 4}};
  for (const Cell& c : cells) {
    int left, top, width;
    // Reads the grid's child properties into ints; the variable argument list must end with a null
    // pointer.
    gtk_container_child_get(GTK_CONTAINER(page), c.widget, "left-attach", &left, "top-attach", &top, "width",
                            &width, nullptr);
    EXPECT_EQ(left, c.left);
    EXPECT_EQ(top, c.top);
    EXPECT_EQ(width, c.width);
  }
  EXPECT_STREQ(gtk_label_get_label(GTK_LABEL(section)), "Library <b>x</b>");  // shown as plain text
  EXPECT_TRUE(gtk_style_context_has_class(gtk_widget_get_style_context(section), "h4"));

  GtkWidget* window = gtk_offscreen_window_new();
  gtk_window_set_default_size(GTK_WINDOW(window), 600, 300);
  gtk_container_add(GTK_CONTAINER(window), GTK_WIDGET(page));
  gtk_widget_show_all(window);
  GtkAllocation s, c, l;
  // The widget needs to be mapped before its allocation is used as a place to sample.
  ASSERT_TRUE(Halcyra::Test::run_until([&] { return gtk_widget_get_mapped(switcher); }, 20000));
  // Needed already for the sample point in the next wait, and read again after it in case the
  // layout has moved. While no picture exists both samples give the same fallback value, so they
  // do not count as drawn.
  gtk_widget_get_allocation(switcher, &s);
  // Drawn once the switch's centre differs from the window's background.
  ASSERT_TRUE(Halcyra::Test::run_until(
      [&] { return colour_at(window, s.x + s.width / 2, s.y + s.height / 2) != colour_at(window, 1, 1); },
      20000));
  colour_at(window, 1, 1, "settings-page.png");

  // The switch sits at the start of its three columns; the combo box fills them.
  gtk_widget_get_allocation(switcher, &s);
  gtk_widget_get_allocation(combo, &c);
  gtk_widget_get_allocation(switch_label, &l);
  // Both controls start at column 1, so their left edges agree. The width check then tells them
  // apart: the combo box is stretched while the switch stays narrow.
  EXPECT_EQ(s.x, c.x);
  EXPECT_GT(c.width, 2 * s.width);
  EXPECT_GT(s.x, l.x + l.width);  // the option right of its label
  gtk_widget_destroy(window);
}

}  // namespace
