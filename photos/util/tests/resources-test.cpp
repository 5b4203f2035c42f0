/*
 * Checks the texts that the program shows for tags, ratings and filters, and its date and time
 * patterns. Resources::init() is called once, in the first test. Expected texts are written out in
 * full, with the rating stars built by a small helper, so a changed wording or plural shows up
 * here. Values outside the known ratings are included because they must still give a usable text.
 */
#include "photos/util/resources.h"

#include <gtest/gtest.h>

namespace {

// One star is three UTF-8 bytes, spelled out so that the test does not depend on the encoding of
// the source file.
const std::string STAR = "\xe2\x98\x85";

std::string stars(int n) {
  std::string s;
  for (int i = 0; i < n; ++i) s += STAR;
  return s;
}

TEST(Resources, TagAndSearchTexts) {
  Resources::init();
  EXPECT_EQ(Resources::add_tags_label({"/Places/Paris"}), "Add Tag \"Paris\"");
  // A path is shown by its last part. One or two tags are named; three, or none at all, give the
  // general "Add Tags".
  EXPECT_EQ(Resources::add_tags_label({"/Places/Paris", "/Trips"}), "Add Tags \"Paris\" and \"Trips\"");
  EXPECT_EQ(Resources::add_tags_label({"/A", "/B", "/C"}), "Add Tags");
  EXPECT_EQ(Resources::add_tags_label({}), "Add Tags");
  // A flat name holding "/" and a name of separators only are named, not stopped on.
  EXPECT_EQ(Resources::add_tags_label({"B/C"}), "Add Tag \"C\"");
  EXPECT_EQ(Resources::add_tags_label({"/"}), "Add Tag \"/\"");
  EXPECT_EQ(Resources::rename_tag_menu("Dogs"), "Re_name Tag \"Dogs\"...");
  EXPECT_EQ(Resources::rename_tag_label("Dogs", "Cats"), "Rename Tag \"Dogs\" to \"Cats\"");
  EXPECT_EQ(Resources::tag_photos_label("Dogs", 1), "Tag Photo as \"Dogs\"");
  // Only a count of exactly 1 gives the singular, so 0 reads as plural.
  EXPECT_EQ(Resources::tag_photos_label("Dogs", 0), "Tag Photos as \"Dogs\"");
  EXPECT_EQ(Resources::untag_photos_menu("Dogs", 2), "Remove Tag \"Dogs\" From _Photos");
  EXPECT_EQ(Resources::untag_photos_label("Dogs", 1), "Remove Tag \"Dogs\" From Photo");
  // Percent signs in a tag name must come out unchanged and never be taken as format directives.
  EXPECT_EQ(Resources::delete_tag_menu("%s%n"), "_Delete Tag \"%s%n\"");
  EXPECT_EQ(Resources::rename_tag_exists_message("Dogs"),
            "Unable to rename tag to \"Dogs\" because the tag already exists.");
  EXPECT_EQ(Resources::launch_editor_failed("No such file"), "Unable to launch editor: No such file");
  EXPECT_EQ(Resources::AUTHORS.size(), 5u);
}

TEST(Resources, RatingTexts) {
  // The last row casts 9, which is no rating, and expects the unrated texts. The combo text keeps
  // its underscore there, unlike the one for UNRATED itself.
  struct Case {
    Rating rating;
    std::string menu, label, combo, progress;
  } cases[] = {
      {Rating::ONE, stars(1), "Rate " + stars(1), stars(1), "Setting rating to " + stars(1)},
      {Rating::FIVE, stars(5), "Rate " + stars(5), stars(5), "Setting rating to " + stars(5)},
      {Rating::REJECTED, "_Rejected", "Rate Rejected", "Rejected", "Setting as rejected"},
      {Rating::UNRATED, "_Unrated", "Rate Unrated", "Unrated", "Setting as unrated"},
      {static_cast<Rating>(9), "_Unrated", "Rate Unrated", "_Unrated", "Setting as unrated"},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(Resources::rating_menu(c.rating), c.menu);
    EXPECT_EQ(Resources::rating_label(c.rating), c.label);
    EXPECT_EQ(Resources::rating_combo_box(c.rating), c.combo);
    EXPECT_EQ(Resources::rating_progress(c.rating), c.progress);
  }
  EXPECT_EQ(Resources::display_or_higher_menu(1), stars(1) + " or Better");
  // Nothing is above five stars, so "or Better" is left out.
  EXPECT_EQ(Resources::display_or_higher_menu(5), stars(5));
  EXPECT_EQ(Resources::get_rating_filter_tooltip(14), "Only show photos with a rating of " + stars(5));
  EXPECT_EQ(Resources::get_rating_filter_tooltip(10), "Show all photos");
  EXPECT_EQ(Resources::get_rating_filter_tooltip(4), "Only show photos with a rating of " + stars(2) + " or better");
  EXPECT_EQ(Resources::get_rating_filter_tooltip(1), "Show all photos, including rejected");
  EXPECT_EQ(Resources::get_rating_filter_tooltip(8), "Show only rejected photos");
  // Conversion is forgiving both ways: an unknown rating becomes 0, and 6, one past the highest,
  // becomes UNRATED, while -1 is REJECTED.
  EXPECT_EQ(Resources::rating_int(static_cast<Rating>(7)), 0);
  EXPECT_EQ(Resources::int_to_rating(-1), Rating::REJECTED);
  EXPECT_EQ(Resources::int_to_rating(6), Rating::UNRATED);
  // A span across months ends in a full date, so it shares the long pattern.
  EXPECT_EQ(Resources::get_end_multimonth_span_format_string(), Resources::get_long_date_format_string());
  // The "-" is a glibc extension that drops the padding, giving 9:05 instead of 09:05.
  EXPECT_EQ(Resources::get_hh_mm_format_string(), "%-I:%M %p");
  EXPECT_EQ(Resources::get_hh_mm_ss_format_string(), "%-I:%M:%S %p");
}

}  // namespace
