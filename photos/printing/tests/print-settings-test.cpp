// Lengths and their units, the layout tables, and print settings as the settings store keeps them.
#include <gio/gio.h>
#include <gtest/gtest.h>

#include "photos/config/config-facade.h"
#include "photos/printing/print-settings.h"
#include "tests/support/test-env.h"

namespace {

// Checks the printing values from the bottom up: lengths in two units, the tables of grids and
// standard sizes, then PrintSettings in memory and through the settings store. The store tests
// look at both sides, reading or writing raw keys with GSettings while PrintSettings does the
// opposite, so a shift in the stored numbering cannot cancel itself out between save() and
// create(). The table tests fix the row order that the stored selections rely on.
TEST(Measurement, ConvertsAndComparesAcrossUnits) {
  constexpr auto IN = MeasurementUnit::INCHES;
  constexpr auto CM = MeasurementUnit::CENTIMETERS;
  EXPECT_DOUBLE_EQ(Measurement(10, CM).convert_to(IN).value, 3.9370078740157477);
  EXPECT_DOUBLE_EQ(Measurement(4, IN).convert_to(CM).value, 10.16);
  EXPECT_EQ(Measurement(4, IN).convert_to(CM).unit, CM);

  // The units differ within each row, so comparing bare numbers would go wrong: 1.2 is more than
  // 0.5, yet 1.2 cm is shorter than 0.5 in. Equal lengths must answer false to both questions, as
  // both comparisons are strict.
  struct Case {
    Measurement left, right;
    bool less, greater;
  } cases[] = {
      {{1.2, CM}, {0.5, IN}, true, false},     // 0.5 in. is 1.27 cm
      {{12.7, CM}, {5, IN}, false, false},     // equal
      {{76.3, CM}, {30, IN}, false, true},     // 30 in. is 76.2 cm
      {{0.4, IN}, {1.27, CM}, true, false},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.left.value);
    EXPECT_EQ(c.left.is_less_than(c.right), c.less);
    EXPECT_EQ(c.left.is_greater_than(c.right), c.greater);
  }
}

TEST(PrintLayoutTable, GridsHoldTheirPerPageCount) {
  const auto all = print_layout_get_all();
  ASSERT_EQ(all.size(), 7u);
  const int per_page[] = {1, 2, 4, 6, 8, 16, 32};
  for (size_t i = 0; i < all.size(); ++i) {
    // An enumerator equals its place in the table. Combo rows and stored values are derived from
    // it, so reordering the grids would change the meaning of selections already saved.
    EXPECT_EQ(static_cast<size_t>(all[i]), i);
    EXPECT_EQ(print_layout_get_per_page(all[i]), per_page[i]);
    EXPECT_EQ(print_layout_get_x(all[i]) * print_layout_get_y(all[i]), per_page[i]);
  }
  EXPECT_EQ(print_layout_to_string(PrintLayout::SIX_PER_PAGE), "6 images per page");
  const auto sizes = get_standard_print_sizes();
  ASSERT_EQ(sizes.size(), static_cast<size_t>(STANDARD_PRINT_SIZE_COUNT));
  EXPECT_EQ(sizes[STANDARD_PRINT_SIZE_SEPARATOR]->name, "-");
  // Sizes are kept lying on their side: the 4 x 6 in. row has width 6 and height 4. The separator
  // row passes with both lengths at 0.
  for (const auto& size : sizes) EXPECT_GE(size->width.value, size->height.value) << size->name;
}

TEST(PrintSettings, StandardSizeWinsOverCustomValuesExceptInTheCustomLayout) {
  auto settings = PrintSettings::create_default();
  // The custom lengths are in centimetres and the chosen standard size in inches, so the unit also
  // shows which of the two a getter answered.
  settings->set_content_width({9, MeasurementUnit::CENTIMETERS});
  settings->set_content_height({3, MeasurementUnit::CENTIMETERS});
  settings->set_size_selection(2);
  for (auto layout : {ContentLayout::IMAGE_PER_PAGE, ContentLayout::STANDARD_SIZE}) {
    settings->set_content_layout(layout);
    EXPECT_DOUBLE_EQ(settings->get_content_width().value, 6);
    EXPECT_DOUBLE_EQ(settings->get_content_height().value, 4);
    EXPECT_EQ(settings->get_content_width().unit, MeasurementUnit::INCHES);
  }
  // Switching the layout only changes which lengths are answered; the custom ones set earlier are
  // still there.
  settings->set_content_layout(ContentLayout::CUSTOM_SIZE);
  EXPECT_DOUBLE_EQ(settings->get_content_width().value, 9);
  EXPECT_EQ(settings->get_content_height().unit, MeasurementUnit::CENTIMETERS);
}

// These match the initial values of the PrintSettings members. The custom lengths are left out
// because in the standard-size layout the getters answer the selected size instead; the caller
// switches layout to see them.
void expect_fallback_values(const PrintSettings& settings) {
  EXPECT_EQ(settings.get_content_layout(), ContentLayout::STANDARD_SIZE);
  EXPECT_EQ(settings.get_size_selection(), 0);
  EXPECT_EQ(settings.get_content_ppi(), 600);
  EXPECT_TRUE(settings.is_match_aspect_ratio_enabled());
  EXPECT_FALSE(settings.is_print_titles_enabled());
  EXPECT_EQ(settings.get_print_titles_font(), "Sans Bold 12");
  EXPECT_EQ(settings.get_image_per_page_selection(), PrintLayout::ENTIRE_PAGE);
}

TEST(PrintSettings, UnreadableStoreGivesTheFallbacks) {
  // No schema installed: every key fails to read.
  g_setenv("GSETTINGS_SCHEMA_DIR", Halcyra::Test::make_temp_subdir("no-schemas").c_str(), TRUE);
  auto settings = PrintSettings::create();
  expect_fallback_values(*settings);
  // Only the custom layout lets the fallback lengths of 7 x 5 in. through.
  settings->set_content_layout(ContentLayout::CUSTOM_SIZE);
  EXPECT_DOUBLE_EQ(settings->get_content_width().value, 7);
  EXPECT_DOUBLE_EQ(settings->get_content_height().value, 5);
  EXPECT_EQ(settings->get_content_width().unit, MeasurementUnit::INCHES);
}

TEST(PrintSettings, SavedValuesComeBackAndTheStoreCountsEnumerationsFromOne) {
  auto settings = PrintSettings::create_default();
  settings->set_content_layout(ContentLayout::CUSTOM_SIZE);
  // Both lengths are given in centimetres because the store has a single units key for the two.
  settings->set_content_width({15, MeasurementUnit::CENTIMETERS});
  settings->set_content_height({10, MeasurementUnit::CENTIMETERS});
  settings->set_content_ppi(300);
  settings->set_image_per_page_selection(PrintLayout::FOUR_PER_PAGE);
  settings->set_size_selection(9);
  settings->set_match_aspect_ratio_enabled(false);
  settings->set_print_titles_enabled(true);
  settings->set_print_titles_font("Serif 9");
  settings->save();

  GSettings* store = g_settings_new("org.halcyra.photos.printing");
  // Each enumeration or index is stored one higher than in memory: custom size 1 as 2, four per
  // page 2 as 3, size row 9 as 10. Zero is thus never a saved choice.
  EXPECT_EQ(g_settings_get_int(store, "content-units"), 2);
  EXPECT_EQ(g_settings_get_int(store, "content-layout"), 2);
  EXPECT_EQ(g_settings_get_int(store, "images-per-page"), 3);
  EXPECT_EQ(g_settings_get_int(store, "size-selection"), 10);
  g_object_unref(store);

  // Starts the facade afresh, so that the values loaded next do not lean on the one that saved
  // them.
  ConfigFacade::internal_reset();
  auto loaded = PrintSettings::create();
  EXPECT_EQ(loaded->get_content_layout(), ContentLayout::CUSTOM_SIZE);
  EXPECT_DOUBLE_EQ(loaded->get_content_width().value, 15);
  EXPECT_EQ(loaded->get_content_width().unit, MeasurementUnit::CENTIMETERS);
  EXPECT_DOUBLE_EQ(loaded->get_content_height().value, 10);
  EXPECT_EQ(loaded->get_content_height().unit, MeasurementUnit::CENTIMETERS);
  EXPECT_EQ(loaded->get_content_ppi(), 300);
  EXPECT_EQ(loaded->get_image_per_page_selection(), PrintLayout::FOUR_PER_PAGE);
  EXPECT_EQ(loaded->get_size_selection(), 9);
  EXPECT_FALSE(loaded->is_match_aspect_ratio_enabled());
  EXPECT_TRUE(loaded->is_print_titles_enabled());
  EXPECT_EQ(loaded->get_print_titles_font(), "Serif 9");
}

TEST(PrintSettings, StoredValuesOutOfRangeAreBroughtIntoRange) {
  GSettings* store = g_settings_new("org.halcyra.photos.printing");
  // The schema's own defaults (0) are out of range in the one-based store, as are these.
  g_settings_set_int(store, "content-layout", 9);
  g_settings_set_int(store, "images-per-page", -4);
  // Reads back as the separator's own row once the one is taken off. That index lies inside the
  // table, so a check of the bounds alone would accept it.
  g_settings_set_int(store, "size-selection", STANDARD_PRINT_SIZE_SEPARATOR + 1);
  g_settings_set_int(store, "content-ppi", 0);
  g_object_unref(store);
  auto settings = PrintSettings::create();
  EXPECT_EQ(settings->get_content_layout(), ContentLayout::STANDARD_SIZE);
  EXPECT_EQ(settings->get_image_per_page_selection(), PrintLayout::ENTIRE_PAGE);
  EXPECT_EQ(settings->get_size_selection(), 0);
  // The resolution is pulled to the nearest limit, 0 up to 72, and does not become the fallback of
  // 600; the three selections go back to their first choice.
  EXPECT_EQ(settings->get_content_ppi(), PrintSettings::MIN_CONTENT_PPI);
  EXPECT_DOUBLE_EQ(settings->get_content_width().value, 3);  // the wallet size, not the separator's 0
}

}  // namespace
