/*
 * Checks alterations as sets of subject:detail pairs, from parsing through matching and merging to
 * their text form. Blanks around a subject or detail are trimmed and letter case does not count
 * when matching. An alteration with one pair and one built from several are different shapes that
 * differ in equality and in their answer for an unknown subject, so both shapes are tried. The
 * order of merged pairs is left open.
 */
#include "photos/core/alteration.h"

#include <gtest/gtest.h>

#include <algorithm>

namespace {

// Gives details a settled order, so that a comparison does not depend on the order in which
// get_details lists them.
std::vector<std::string> sorted(std::vector<std::string> v) {
  std::sort(v.begin(), v.end());
  return v;
}

TEST(Alteration, ParsesTextFormsIntoPairs) {
  struct Case {
    const char* text;
    std::vector<std::pair<const char*, const char*>> has;
    std::vector<std::pair<const char*, const char*>> lacks;
  } cases[] = {
      {"metadata:name",
       {{"metadata", "name"}, {"METADATA", "Name"}},
       {{"metadata", "rating"}, {"image", "name"}}},
      {"metadata:name, indexable:keywords",
       {{"metadata", "name"}, {"INDEXABLE", "keywords"}},
       {{"metadata", "keywords"}}},
      {"backing:master,metadata:name", {{"backing", "master"}, {"metadata", "name"}}, {}},
      {"  image : crop ,image:redeye", {{"image", "crop"}, {"image", "redeye"}}, {{"image", " crop"}}},
      // Only the first colon splits: the detail keeps the rest.
      {"file:/home/me/a.jpg", {{"file", "/home/me/a.jpg"}}, {}},
  };
  for (const auto& c : cases) {
    auto a = Alteration::from_list(c.text);
    ASSERT_TRUE(a) << c.text;
    for (auto [s, d] : c.has) {
      EXPECT_TRUE(a->has_subject(s)) << c.text << " " << s;
      EXPECT_TRUE(a->has_detail(s, d)) << c.text << " " << s << ":" << d;
    }
    // Only the pair is checked here, since the subject itself may be present: "metadata:name" has
    // the subject metadata but not the detail rating.
    for (auto [s, d] : c.lacks) EXPECT_FALSE(a->has_detail(s, d)) << c.text << " " << s << ":" << d;
  }
}

TEST(Alteration, TextFormOfBothShapes) {
  EXPECT_EQ(Alteration::create(" metadata ", "name ")->to_string(), "metadata:name");
  auto two = Alteration::from_list("metadata:name, indexable:keywords")->to_string();
  EXPECT_TRUE(two == "metadata:name, indexable:keywords" || two == "indexable:keywords, metadata:name")
      << two;
  // The repeated image:crop is kept once, so three elements give two pairs, in either order.
  auto same_subject = Alteration::from_array({"image:crop", "image:redeye", "image:crop"})->to_string();
  EXPECT_TRUE(same_subject == "image:crop, image:redeye" || same_subject == "image:redeye, image:crop")
      << same_subject;
}

TEST(Alteration, EqualityAndOverlap) {
  auto single = Alteration::from_list("metadata:name");
  EXPECT_TRUE(single->equals(*Alteration::create("METADATA", "NAME")));
  EXPECT_FALSE(single->equals(*Alteration::create("metadata", "rating")));

  auto crop = Alteration::create("image", "crop");
  auto crop_redeye = Alteration::from_list("image:crop,image:redeye");
  EXPECT_TRUE(crop->contains_any(*crop_redeye));
  EXPECT_TRUE(crop_redeye->contains_any(*crop));
  EXPECT_FALSE(crop->equals(*crop_redeye));
  // A single pair never equals the map form holding only that pair.
  auto crop_map = Alteration::from_list("image:crop,IMAGE:Crop");
  EXPECT_FALSE(crop->equals(*crop_map));
  EXPECT_TRUE(crop->contains_any(*crop_map));

  auto a = Alteration::from_list("image:crop,metadata:name");
  auto b = Alteration::from_list("METADATA:NAME,image:CROP");
  EXPECT_TRUE(a->equals(*b));
  // One common pair is enough: metadata:rating is not in a, but metadata:Name matches its
  // metadata:name.
  EXPECT_TRUE(a->contains_any(*Alteration::from_list("metadata:rating,metadata:Name")));
  // Sharing subjects is not enough: a has both metadata and image, but with the details name and
  // crop.
  EXPECT_FALSE(a->contains_any(*Alteration::from_list("metadata:rating,image:redeye")));
}

TEST(Alteration, CompressReturnsThisWhenEqualElseTheUnion) {
  auto rating = Alteration::create("metadata", "rating");
  // This compares pointers: compressing with an equal alteration hands back the same object, while
  // a real merge gives a new one and leaves this one as it was.
  EXPECT_EQ(rating->compress(*Alteration::create("metadata", "rating")), rating);
  auto merged = rating->compress(*Alteration::create("metadata", "name"));
  EXPECT_NE(merged, rating);
  EXPECT_EQ(sorted(*merged->get_details("metadata")), (std::vector<std::string>{"name", "rating"}));
  EXPECT_FALSE(merged->has_subject("image"));
  auto three = merged->compress(*Alteration::from_list("image:crop,metadata:name"));
  EXPECT_EQ(sorted(*three->get_details("metadata")), (std::vector<std::string>{"name", "rating"}));
  EXPECT_TRUE(three->has_detail("image", "crop"));
}

TEST(Alteration, DetailsOfASubject) {
  EXPECT_FALSE(Alteration::from_list("metadata:name")->get_details("image").has_value());
  EXPECT_EQ(*Alteration::from_list("metadata:name")->get_details("Metadata"),
            std::vector<std::string>{"name"});
  // The two shapes answer differently for a subject they lack: a single pair gives no value, the
  // map form gives an empty list. Callers have to handle both.
  auto map = Alteration::from_list("metadata:name,metadata:rating");
  ASSERT_TRUE(map->get_details("image").has_value());
  EXPECT_TRUE(map->get_details("image")->empty());
}

TEST(Alteration, EmptyInputGivesNoAlteration) {
  EXPECT_EQ(Alteration::from_list(""), nullptr);
  EXPECT_EQ(Alteration::from_array({}), nullptr);
}

TEST(AlterationDeathTest, MalformedLiteralsAreProgrammingErrors) {
  // The threadsafe style runs the test binary anew for the dying statement. The second argument is
  // a pattern that the error output must match, here a part of the failed assertion.
  GTEST_FLAG_SET(death_test_style, "threadsafe");
  EXPECT_DEATH(Alteration::from_list("metadata"), "subject_detail");
  // A valid first element does not save the list: the second has nothing before its colon.
  EXPECT_DEATH(Alteration::from_list("metadata:name,:rating"), "subject");
  EXPECT_DEATH(Alteration::create("metadata", "  "), "detail");
}

}  // namespace
