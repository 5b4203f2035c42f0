#include <gtest/gtest.h>

#include <algorithm>

#include "photos/model/hierarchical-tag-index.h"
#include "photos/model/hierarchical-tag-utilities.h"
#include "photos/model/rating.h"

namespace {

using Strings = std::vector<std::string>;

TEST(Rating, StoredNumbersAreClampedOnRead) {
  struct Case {
    int stored;
    Rating read;
  } cases[] = {{-7, Rating::REJECTED}, {-1, Rating::REJECTED}, {0, Rating::UNRATED},
               {3, Rating::THREE},     {5, Rating::FIVE},      {6, Rating::FIVE}};
  for (const Case& c : cases) EXPECT_EQ(rating_unserialize(c.stored), c.read) << c.stored;
  for (int value = -1; value <= 5; ++value) EXPECT_EQ(rating_serialize(rating_unserialize(value)), value);
  EXPECT_EQ(rating_serialize(static_cast<Rating>(9)), 0);
  EXPECT_EQ(to_string(Rating::REJECTED), "rejected");
  EXPECT_EQ(to_string(Rating::FIVE), "five");
}

TEST(HierarchicalTagUtilities, PathsAndForeignKeywords) {
  using namespace HierarchicalTagUtilities;
  EXPECT_EQ(enumerate_path_components("/Animals/Dogs"), (Strings{"Animals", "Dogs"}));
  EXPECT_EQ(enumerate_path_components("Animals/Dogs"), (Strings{"Animals", "Dogs"}));
  EXPECT_EQ(enumerate_path_components("/A//B/"), (Strings{"A", "B"}));
  EXPECT_EQ(enumerate_path_components("Travel"), (Strings{"Travel"}));
  EXPECT_EQ(enumerate_path_components("//"), Strings{});

  struct Case {
    const char* tag;
    const char* separator;
    std::optional<std::string> path;
  } cases[] = {
      {"A|B", "|", "/A/B"},        {"|", "|", std::nullopt}, {"A/B", "|", "/A/B"},
      {"A::B::C", "::", "/A/B/C"}, {"", "|", std::nullopt},  {"/A", "/", "/A"},
  };
  for (const Case& c : cases) EXPECT_EQ(canonicalize(c.tag, c.separator), c.path) << c.tag;
  EXPECT_EQ(make_flat_tag_safe("A/B/C"), "A-B-C");
}

TEST(HierarchicalTagIndex, PathsInByteOrderAndNames) {
  HierarchicalTagIndex index;
  index.add_path("C", "/A/C");
  index.add_path("A", "/A");
  index.add_path("B", "/A/B");
  index.add_path("A", "/A");
  EXPECT_EQ(Strings(index.get_all_paths().begin(), index.get_all_paths().end()),
            (Strings{"/A", "/A/B", "/A/C"}));
  Strings names = index.get_all_tags();
  std::sort(names.begin(), names.end());
  EXPECT_EQ(names, (Strings{"A", "B", "C"}));
}

}  // namespace
