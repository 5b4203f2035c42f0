// The image-settings tab as a user edits it (typing into its entries, leaving them, switching units
// and layouts), and spooling through the print dialog with the tab's values.
#include <gtest/gtest.h>
#include <gtkmm/window.h>

#include "photos/printing/custom-print-tab.h"
#include "photos/printing/tests/print-fixture.h"

namespace PrintTest {
namespace {

// Drives the tab through its real widgets and checks both what the entries show and what
// get_local_settings() hands back. A test calls open(), with settings to copy in or none for the
// job's own, then edits with replace() followed by leave(): characters are filtered as they are
// inserted, but a number is judged only at the focus-out. The tab is built on the job and sits in
// the window, which fixes the order of teardown. The spooling tests do without these helpers and
// reach the tab through PrintManager while spool() has the dialog open.
class Tab : public Printing {
 protected:
  // A tab for a job over one 3:2 photo, shown in a window so its entries take and lose the focus.
  CustomPrintTab& open(std::shared_ptr<PrintSettings> settings = nullptr) {
    job = PrintJob::create({photo("a.jpg", 300, 200, "A")});
    // Set before the tab is built, because the tests expect the entries to show these values as
    // soon as open() returns.
    if (settings) job->set_local_settings(settings);
    tab = std::make_unique<CustomPrintTab>(*job.operator->());
    window = std::make_unique<Gtk::Window>();
    window->add(*tab);
    window->show_all();
    return *tab;
  }
  void TearDown() override {
    // Takes the tab out of its window before the tab is destroyed; the job goes last of the three
    // because the tab was built on a reference to it. The check covers a test that ends before
    // open() has made a window.
    if (window) window->remove();
    tab.reset();
    window.reset();
    job.reset();
    Printing::TearDown();
  }

  // Types the text one character at a time at the end, as the keyboard would.
  static void type(Gtk::Entry& entry, const std::string& text) {
    for (char c : text) {
      // Asked anew for each character: a refused one leaves the length as it was, so the next
      // still goes in at the end.
      int position = entry.get_text_length();
      entry.insert_text(std::string(1, c), 1, position);
    }
  }
  static void replace(Gtk::Entry& entry, const std::string& text) {
    entry.set_text("");
    type(entry, text);
  }
  static void leave(Gtk::Entry& entry) {
    // The focus-out is made by hand and sent straight to the entry, so the test does not depend on
    // a window manager moving the real focus.
    GdkEvent* event = gdk_event_new(GDK_FOCUS_CHANGE);
    event->focus_change.in = FALSE;
    // The event owns a reference to its window and gdk_event_free() drops it, so one is taken
    // here; without it the entry's window would lose a reference that is not the event's.
    event->focus_change.window = entry.get_window() ? GDK_WINDOW(g_object_ref(entry.get_window()->gobj())) : nullptr;
    gtk_widget_event(GTK_WIDGET(entry.gobj()), event);
    gdk_event_free(event);
  }

  static std::shared_ptr<PrintSettings> custom(double w, double h, bool match) {
    auto settings = settings_for(ContentLayout::CUSTOM_SIZE, 300);
    settings->set_content_width({w, MeasurementUnit::INCHES});
    settings->set_content_height({h, MeasurementUnit::INCHES});
    settings->set_match_aspect_ratio_enabled(match);
    return settings;
  }

  Glib::RefPtr<PrintJob> job;
  std::unique_ptr<CustomPrintTab> tab;
  std::unique_ptr<Gtk::Window> window;
};

TEST_F(Tab, ResolutionIsClampedWhenTheEntryIsLeft) {
  auto& t = open();
  struct Case {
    // The bounds are 72 and 1200. Empty text ends at the lower bound, and "3x0y0" loses its
    // letters, leaving 300. All the cases run on one tab, so each starts from the text the last
    // one left.
    std::string typed, shown;
  } cases[] = {{"50", "72"}, {"5000", "1200"}, {"", "72"}, {"3x0y0", "300"}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.typed);
    replace(t.ppi_entry(), c.typed);
    leave(t.ppi_entry());
    EXPECT_EQ(t.ppi_entry().get_text(), c.shown);
    EXPECT_EQ(t.get_local_settings()->get_content_ppi(), std::stoi(c.shown));
  }
}

TEST_F(Tab, DimensionEntriesTakeDigitsAndOneSeparator) {
  auto& t = open(custom(5, 5, false));
  t.custom_width_entry().set_text("");
  // The "a" is refused and the rest goes through: "12", then "12.", then "12.5". The separator
  // typed next is refused because the entry already holds one.
  type(t.custom_width_entry(), "12a.5");
  EXPECT_EQ(t.custom_width_entry().get_text(), "12.5");
  type(t.custom_width_entry(), ".");
  EXPECT_EQ(t.custom_width_entry().get_text(), "12.5");
  // A pasted text keeps every separator of its own insertion, and nothing but digits besides.
  t.custom_height_entry().set_text("");
  int position = 0;
  // The six characters arrive as one insertion into an empty entry, so neither separator finds an
  // earlier one there; only "-" and "x" are dropped. The position is passed by reference, hence
  // the variable.
  t.custom_height_entry().insert_text("-1.2.x", 6, position);
  EXPECT_EQ(t.custom_height_entry().get_text(), "1.2.");
}

TEST_F(Tab, LengthsOutsideHalfAnInchToThirtyInchesAreRefused) {
  auto& t = open(custom(5, 5, false));
  t.units_combo().set_active(1);  // cm
  EXPECT_EQ(t.custom_width_entry().get_text(), "12.70");
  EXPECT_EQ(t.custom_height_entry().get_text(), "12.70");
  // One just under and one just over the limits in centimetres: 0.5 in. is 1.27 cm and 30 in. is
  // 76.2 cm. A refused length puts the former text back, so both passes expect 12.70.
  for (const char* refused : {"1", "76.3"}) {
    SCOPED_TRACE(refused);
    replace(t.custom_width_entry(), refused);
    leave(t.custom_width_entry());
    EXPECT_EQ(t.custom_width_entry().get_text(), "12.70");
  }
  // Exactly 30 in., so the upper limit itself is accepted.
  replace(t.custom_width_entry(), "76.2");
  leave(t.custom_width_entry());
  EXPECT_EQ(t.custom_width_entry().get_text(), "76.20");
  auto settings = t.get_local_settings();
  EXPECT_DOUBLE_EQ(settings->get_content_width().value, 76.2);
  // The other length was taken into the unit of the edit.
  EXPECT_EQ(settings->get_content_height().unit, MeasurementUnit::CENTIMETERS);
  // Compared with a tolerance because this length was converted, 5 x 2.54, while the width is the
  // number as typed.
  EXPECT_NEAR(settings->get_content_height().value, 12.7, 1e-9);
}

TEST_F(Tab, UnitChangeAloneKeepsTheLengthsInTheirUnit) {
  auto& t = open(custom(5, 5, false));
  // The entries now show centimetres, but the settings still hold 5 in. Storing the shown text on
  // every focus-out would turn a mere look at another unit into an edit, and would round the
  // length to two decimals.
  t.units_combo().set_active(1);
  EXPECT_EQ(t.custom_height_entry().get_text(), "12.70");
  leave(t.custom_width_entry());  // unchanged text: nothing is edited
  auto settings = t.get_local_settings();
  EXPECT_EQ(settings->get_content_width().unit, MeasurementUnit::INCHES);
  EXPECT_DOUBLE_EQ(settings->get_content_width().value, 5);
  EXPECT_DOUBLE_EQ(settings->get_content_height().value, 5);
}

TEST_F(Tab, MatchingTheAspectRatioMakesTheWidthFollowTheHeight) {
  auto& t = open(custom(5, 5, true));
  // Copied in: the width already follows the 3:2 photo.
  EXPECT_EQ(t.custom_width_entry().get_text(), "7.50");
  // The photo is 300 x 200, a ratio of 1.5, so a height of 4 gives a width of 6. The edited length
  // leads: a width of 9 typed next gives a height of 6.
  replace(t.custom_height_entry(), "4");
  leave(t.custom_height_entry());
  EXPECT_EQ(t.custom_width_entry().get_text(), "6.00");
  replace(t.custom_width_entry(), "9");
  leave(t.custom_width_entry());
  EXPECT_EQ(t.custom_height_entry().get_text(), "6.00");

  t.aspect_ratio_check().set_active(false);
  replace(t.custom_height_entry(), "2");
  leave(t.custom_height_entry());
  EXPECT_EQ(t.custom_width_entry().get_text(), "9.00");
  // Ticking the box again keeps the height and recomputes the width, 2 x 1.5 = 3; the width of 9
  // does not win.
  t.aspect_ratio_check().set_active(true);
  EXPECT_EQ(t.custom_width_entry().get_text(), "3.00");
}

TEST_F(Tab, EachLayoutEnablesOnlyItsOwnSizeControls) {
  auto& t = open();
  // The standard size comes last on purpose of the check: the two rows before it have found its
  // combo disabled, so its own row shows that the controls come back on as well as go off.
  struct Case {
    Gtk::RadioButton& radio;
    ContentLayout layout;
    bool standard, custom, grid;
  } cases[] = {
      {t.custom_size_radio(), ContentLayout::CUSTOM_SIZE, false, true, false},
      {t.image_per_page_radio(), ContentLayout::IMAGE_PER_PAGE, false, false, true},
      {t.standard_size_radio(), ContentLayout::STANDARD_SIZE, true, false, false},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(static_cast<int>(c.layout));
    c.radio.clicked();
    EXPECT_EQ(t.standard_sizes_combo().get_sensitive(), c.standard);
    for (Gtk::Widget* w : std::initializer_list<Gtk::Widget*>{&t.units_combo(), &t.custom_width_entry(),
                                                               &t.custom_height_entry(), &t.aspect_ratio_check()})
      EXPECT_EQ(w->get_sensitive(), c.custom);
    EXPECT_EQ(t.image_per_page_combo().get_sensitive(), c.grid);
    // The resolution and the title font apply to every layout, so no choice may disable them.
    EXPECT_TRUE(t.ppi_entry().get_sensitive());
    EXPECT_TRUE(t.title_font_button().get_sensitive());
    EXPECT_EQ(t.get_local_settings()->get_content_layout(), c.layout);
  }
}

TEST_F(Tab, SettingsCopiedInComeBackOut) {
  auto settings = settings_for(ContentLayout::IMAGE_PER_PAGE, 240);
  settings->set_image_per_page_selection(PrintLayout::EIGHT_PER_PAGE);
  // In the images-per-page layout get_content_width() answers the standard size's width, so this
  // row, not the custom lengths set below, decides the unit the tab starts with.
  settings->set_size_selection(10);
  settings->set_print_titles_enabled(true);
  settings->set_print_titles_font("Serif Italic 10");
  settings->set_match_aspect_ratio_enabled(false);
  settings->set_content_width({20, MeasurementUnit::CENTIMETERS});
  settings->set_content_height({15, MeasurementUnit::CENTIMETERS});
  auto& t = open(settings);
  EXPECT_TRUE(t.image_per_page_radio().get_active());
  EXPECT_EQ(t.units_combo().get_active_row_number(), 1);  // the standard size's centimetres
  auto out = t.get_local_settings();
  EXPECT_EQ(out->get_content_layout(), ContentLayout::IMAGE_PER_PAGE);
  EXPECT_EQ(out->get_content_ppi(), 240);
  EXPECT_EQ(out->get_image_per_page_selection(), PrintLayout::EIGHT_PER_PAGE);
  EXPECT_EQ(out->get_size_selection(), 10);
  EXPECT_TRUE(out->is_print_titles_enabled());
  EXPECT_EQ(out->get_print_titles_font(), "Serif Italic 10");
  EXPECT_FALSE(out->is_match_aspect_ratio_enabled());
}

using Spooling = Printing;

TEST_F(Spooling, PrintingTakesTheTabsValuesAndSavesThem) {
  std::vector<std::shared_ptr<Photo>> shown;
  // Five photos at four per page need a second page for the last one, which tells the chosen grid
  // from one photo a page.
  for (int i = 0; i < 5; ++i) shown.push_back(photo("s" + std::to_string(i) + ".jpg", 300, 200));
  auto manager = PrintManager::get_instance();
  auto before = manager->get_user_page_setup();
  spool(shown, [&](GtkDialog* dialog) {
    // Fetched inside the step because the tab exists only while the spooling runs; the end of the
    // test finds it null again.
    CustomPrintTab* tab = manager->get_custom_tab();
    ASSERT_TRUE(tab);
    tab->image_per_page_radio().clicked();
    // The combo's rows follow the order of PrintLayout, so the enumerator serves as the row
    // number.
    tab->image_per_page_combo().set_active(static_cast<int>(PrintLayout::FOUR_PER_PAGE));
    // The user turns the paper in the dialog's page setup.
    GtkPageSetup* landscape = gtk_page_setup_new();
    gtk_page_setup_set_orientation(landscape, GTK_PAGE_ORIENTATION_LANDSCAPE);
    gtk_print_unix_dialog_set_page_setup(GTK_PRINT_UNIX_DIALOG(dialog), landscape);
    // The dialog keeps its own reference to the page setup, so the one from gtk_page_setup_new()
    // is dropped here.
    g_object_unref(landscape);
    gtk_dialog_response(dialog, GTK_RESPONSE_OK);
  });
  EXPECT_EQ(page_count(dir + "/out.pdf"), 2);
  EXPECT_EQ(manager->get_global_settings()->get_content_layout(), ContentLayout::IMAGE_PER_PAGE);
  GSettings* store = g_settings_new("org.halcyra.photos.printing");
  // The store counts from one: the images-per-page layout is enumerator 2 and is kept as 3, and so
  // is FOUR_PER_PAGE, the third grid.
  EXPECT_EQ(g_settings_get_int(store, "content-layout"), 3);
  EXPECT_EQ(g_settings_get_int(store, "images-per-page"), 3);
  g_object_unref(store);
  // The next dialog starts from the paper used.
  EXPECT_EQ(manager->get_user_page_setup()->get_orientation(), Gtk::PAGE_ORIENTATION_LANDSCAPE);
  EXPECT_EQ(manager->get_custom_tab(), nullptr);
  EXPECT_FALSE(manager->get_cancellable());
}

TEST_F(Spooling, CancellingTheDialogSavesNothingAndKeepsThePageSetup) {
  auto manager = PrintManager::get_instance();
  auto before = manager->get_user_page_setup();
  spool({photo("c.jpg", 300, 200)}, [&](GtkDialog* dialog) {
    // Changes the tab as well as the paper before cancelling, so that both have something to lose.
    manager->get_custom_tab()->custom_size_radio().clicked();
    GtkPageSetup* landscape = gtk_page_setup_new();
    gtk_page_setup_set_orientation(landscape, GTK_PAGE_ORIENTATION_LANDSCAPE);
    gtk_print_unix_dialog_set_page_setup(GTK_PRINT_UNIX_DIALOG(dialog), landscape);
    g_object_unref(landscape);
    gtk_dialog_response(dialog, GTK_RESPONSE_CANCEL);
  });
  // The same object must still be there, and its orientation is checked too, since a setup changed
  // in place would pass the pointer comparison alone.
  EXPECT_EQ(manager->get_user_page_setup(), before);
  EXPECT_EQ(before->get_orientation(), Gtk::PAGE_ORIENTATION_PORTRAIT);
  EXPECT_EQ(manager->get_global_settings()->get_content_layout(), ContentLayout::STANDARD_SIZE);
  GSettings* store = g_settings_new("org.halcyra.photos.printing");
  EXPECT_EQ(g_settings_get_int(store, "content-layout"), 0);  // the schema's, never written
  g_object_unref(store);
  EXPECT_FALSE(g_file_test((dir + "/out.pdf").c_str(), G_FILE_TEST_EXISTS));
}

}  // namespace
}  // namespace PrintTest
