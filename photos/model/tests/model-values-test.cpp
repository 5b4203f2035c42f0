/*
 * Checks the tag path arithmetic, the tag index and the rating numbers on plain values, with no
 * library or files involved. Most tests walk a table of inputs and expected answers. The index
 * tests build their index by hand, from imported keywords or from a list of paths, and then ask it
 * for names and paths.
 */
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
  // Within -1 to 5 the two conversions are exact inverses; clamping on read and the fallback to 0
  // on write only touch numbers outside that range.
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
  // The second '/A' lengthens the list kept for 'A' but not the set of paths, so the expected
  // paths hold it once.
  index.add_path("A", "/A");
  EXPECT_EQ(Strings(index.get_all_paths().begin(), index.get_all_paths().end()),
            (Strings{"/A", "/A/B", "/A/C"}));
  Strings names = index.get_all_tags();
  // Sorted here because the index promises no order for its names.
  std::sort(names.begin(), names.end());
  EXPECT_EQ(names, (Strings{"A", "B", "C"}));
}

// One row per name: its flat and path forms, components, ancestors and base name. "/" and a flat "B/C"
// are names too; deep and non-ASCII paths go through the same arithmetic.
TEST(HierarchicalTagUtilities, PathTable) {
  using namespace HierarchicalTagUtilities;
  std::string deep;
  Strings deep_components, deep_parents;
  for (int i = 0; i < 2000; ++i) {
    deep_components.push_back("L" + std::to_string(i));
    deep += "/L" + std::to_string(i);
    // The last of the 2000 levels is the path itself, so only the first 1999 prefixes are its
    // ancestors.
    if (i < 1999) deep_parents.push_back(deep);
  }
  struct Case {
    std::string name;
    std::string hierarchical, flat;
    Strings components, parents;
    std::string basename;
  } cases[] = {
      {"A", "/A", "A", {"A"}, {}, "A"},
      {"/A", "/A", "A", {"A"}, {}, "A"},
      {"/A/B/C", "/A/B/C", "/A/B/C", {"A", "B", "C"}, {"/A", "/A/B"}, "C"},
      {"/A/", "/A/", "A/", {"A"}, {"/A"}, "A"},
      {"/", "/", "", {}, {}, "/"},
      {"//", "//", "/", {}, {}, "//"},
      {"B/C", "/B/C", "B/C", {"B", "C"}, {"/B"}, "C"},
      {"/Tiere/Hunde/Welpen \u00e4", "/Tiere/Hunde/Welpen \u00e4", "/Tiere/Hunde/Welpen \u00e4",
       {"Tiere", "Hunde", "Welpen \u00e4"}, {"/Tiere", "/Tiere/Hunde"}, "Welpen \u00e4"},
      {"\u65c5\u884c/\u6771\u4eac", "/\u65c5\u884c/\u6771\u4eac", "\u65c5\u884c/\u6771\u4eac",
       {"\u65c5\u884c", "\u6771\u4eac"}, {"/\u65c5\u884c"}, "\u6771\u4eac"},
      {deep, deep, deep, deep_components, deep_parents, "L1999"},
  };
  for (const Case& c : cases) {
    // The deep row's name is thousands of characters long; 40 are enough to tell the rows apart in
    // a failure message.
    SCOPED_TRACE(c.name.substr(0, 40));
    EXPECT_EQ(flat_to_hierarchical(c.name), c.hierarchical);
    // The flat form is compared only for names of at most one component. For '/A/' it is 'A/',
    // since only the leading slash is taken off, and for '/' it is the empty text.
    if (enumerate_path_components(c.name).size() <= 1) {
      EXPECT_EQ(hierarchical_to_flat(c.name), c.flat);
    }
    EXPECT_EQ(enumerate_path_components(c.name), c.components);
    EXPECT_EQ(enumerate_parent_paths(c.name), c.parents);
    EXPECT_EQ(get_basename(c.name), c.basename);
  }
}

TEST(HierarchicalTagUtilities, ImportKeywordsIndexParentsFirst) {
  HierarchicalTagIndex index = HierarchicalTagUtilities::process_hierarchical_import_keywords({"/A/B", "/A/C"});
  // Both keywords contribute the parent '/A', which shows up once. 'B' is known only through
  // '/A/B', so '/B' must not appear as a path of its own.
  EXPECT_EQ(Strings(index.get_all_paths().begin(), index.get_all_paths().end()), (Strings{"/A", "/A/B", "/A/C"}));
  Strings names = index.get_all_tags();
  std::sort(names.begin(), names.end());
  EXPECT_EQ(names, (Strings{"A", "B", "C"}));
  EXPECT_TRUE(index.is_path_known("/A"));
  EXPECT_FALSE(index.is_path_known("/B"));
  // Separators only name nothing: no entry, no stop.
  HierarchicalTagIndex none = HierarchicalTagUtilities::process_hierarchical_import_keywords({"/", "//"});
  EXPECT_TRUE(none.get_all_paths().empty());
}

// The library's names resolved as a typed name or a plain keyword is: a bare name finds the path that
// ends in it, a name of no tag stays itself, and a flat name holding "/" (none of its paths ends in
// it) is answered as itself instead of stopping the program.
TEST(HierarchicalTagIndex, PathForName) {
  // 'Animals' is recorded under both '/Animals' and '/Animals/Dogs'; only the first ends in it.
  // The '/' entry has no components and records nothing, so looking up '/' takes the fallback that
  // returns the name.
  HierarchicalTagIndex index = HierarchicalTagIndex::from_paths({"Travel", "/Animals", "/Animals/Dogs", "B/C", "/"});
  struct Case {
    const char* name;
    const char* path;
  } cases[] = {{"Dogs", "/Animals/Dogs"}, {"Animals", "/Animals"}, {"Travel", "Travel"},
               {"Cats", "Cats"},          {"B/C", "B/C"},         {"/", "/"}};
  for (const Case& c : cases) EXPECT_EQ(index.get_path_for_name(c.name), c.path) << c.name;
  EXPECT_EQ(index.get_paths_for_names_array({"Dogs", "Cats"}), (Strings{"/Animals/Dogs", "Cats"}));
  EXPECT_EQ(index.get_paths_for_names_array({}), Strings{});
  EXPECT_TRUE(index.is_tag_in_index("B/C"));
}

}  // namespace
