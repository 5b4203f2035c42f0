// Each case stores tag rows in a fresh photo.db with plain SQL, as an earlier version or a crash may
// have left them, then loads the tag unit and reads what the collection and the table hold.
#include <gtest/gtest.h>

#include <map>

#include "photos/tags/tests/tag-fixture.h"

namespace {

using namespace TagTest;

struct StoredRow {
  std::string name;
  Strings media;  // photos by name
};

struct RepairCase {
  const char* label;
  std::vector<StoredRow> rows;
  // Member name -> its photos, in byte order.
  std::map<std::string, Strings> loaded;
  Strings stored;
};

void PrintTo(const RepairCase& c, std::ostream* os) { *os << c.label; }

class TagRepair : public Tags, public ::testing::WithParamInterface<RepairCase> {};

TEST_P(TagRepair, LoadsAndRepairs) {
  const RepairCase& c = GetParam();
  std::map<std::string, std::shared_ptr<MediaTest::Photo>> by_name;
  for (const auto& row : c.rows) {
    std::string list;
    for (const std::string& name : row.media) {
      auto& p = by_name[name];
      if (!p) {
        p = photo(name);
        photos->add(p);
      }
      list += p->get_source_id() + ",";
    }
    exec("INSERT INTO TagTable (name, photo_id_list, time_created) VALUES ('" + row.name + "', " +
         (list.empty() ? "NULL" : "'" + list + "'") + ", 1700000000)");
  }

  load();

  std::map<std::string, Strings> loaded;
  for (const auto& name : names()) {
    Strings media;
    for (const auto& m : tag(name)->get_sources()) media.push_back(m->get_name());
    std::sort(media.begin(), media.end());
    loaded[name] = media;
  }
  EXPECT_EQ(loaded, c.loaded);
  EXPECT_EQ(stored_names(), c.stored);
  // One progress call per stored row, invalid names included.
  ASSERT_EQ(progress.size(), c.rows.size());
  for (size_t i = 0; i < progress.size(); ++i) EXPECT_EQ(progress[i], std::make_pair(uint64_t(i), uint64_t(c.rows.size())));
  // The media tables follow the members only.
  for (const auto& [name, p] : by_name) {
    auto carried = tags->fetch_for_source(*p);
    Strings carriers;
    if (carried)
      for (const auto& t : *carried) carriers.push_back(t->get_path());
    std::sort(carriers.begin(), carriers.end());
    Strings expected;
    for (const auto& [tag_name, media] : c.loaded)
      if (std::find(media.begin(), media.end(), name) != media.end()) expected.push_back(tag_name);
    EXPECT_EQ(carriers, expected) << name;
  }
}

INSTANTIATE_TEST_SUITE_P(
    StoredRows, TagRepair,
    ::testing::Values(
        RepairCase{"BothFormsMergeIntoTheFlatOne",
                   {{"Travel", {"p1", "p2"}}, {"/Travel", {"p3", "p4"}}},
                   {{"Travel", {"p1", "p2", "p3", "p4"}}},
                   {"Travel"}},
        // A path that media carry is repaired, never dropped: its parents are made or promoted and
        // take its media.
        RepairCase{"MissingParentIsMade",
                   {{"/A/B", {"p1"}}, {"C", {}}},
                   {{"/A", {"p1"}}, {"/A/B", {"p1"}}, {"C", {}}},
                   {"/A", "/A/B", "C"}},
        RepairCase{"FlatRootTakesThePathForm",
                   {{"Trip", {"p2"}}, {"/Trip/Rome", {"p1"}}},
                   {{"/Trip", {"p1", "p2"}}, {"/Trip/Rome", {"p1"}}},
                   {"/Trip", "/Trip/Rome"}},
        RepairCase{"MissingMiddleUnderAFlatRoot",
                   {{"Trip", {}}, {"/Trip/Italy/Rome", {"p1"}}},
                   {{"/Trip", {"p1"}}, {"/Trip/Italy", {"p1"}}, {"/Trip/Italy/Rome", {"p1"}}},
                   {"/Trip", "/Trip/Italy", "/Trip/Italy/Rome"}},
        RepairCase{"ParentTakesTheMediaOfItsChild",
                   {{"/A", {"p1"}}, {"/A/B", {"p1", "p2"}}},
                   {{"/A", {"p1", "p2"}}, {"/A/B", {"p1", "p2"}}},
                   {"/A", "/A/B"}},
        // Without media there is nothing to keep.
        RepairCase{"EmptyOrphanGoes", {{"/A/B", {}}, {"C", {}}}, {{"C", {}}}, {"C"}},
        RepairCase{"EmptyOrphanSubtreeGoesWhole",
                   {{"/A", {"p1"}}, {"/A/X/B", {}}, {"/A/X/B/C", {}}, {"/A/D", {"p1"}}},
                   {{"/A", {"p1"}}, {"/A/D", {"p1"}}},
                   {"/A", "/A/D"}},
        RepairCase{"LonePathBecomesFlat", {{"/Travel", {"p1"}}}, {{"Travel", {"p1"}}}, {"Travel"}},
        RepairCase{"UnusableNamesAreDeletedAndNamesStoredPrepared",
                   {{"   ", {"p1"}}, {"  Travel", {"p1"}}, {"/", {}}, {"//", {"p2"}}},
                   {{"Travel", {"p1"}}},
                   {"Travel"}},
        RepairCase{"SamePreparedNameTwiceKeepsTheMediaOfBoth",
                   {{"Travel", {"p1"}}, {" Travel", {"p2"}}},
                   {{"Travel", {"p1", "p2"}}},
                   {"Travel"}},
        RepairCase{"HierarchyIntact",
                   {{"/Animals", {"p1", "p2"}}, {"/Animals/Dogs", {"p1"}}, {"Travel", {}}},
                   {{"/Animals", {"p1", "p2"}}, {"/Animals/Dogs", {"p1"}}, {"Travel", {}}},
                   {"/Animals", "/Animals/Dogs", "Travel"}}),
    [](const ::testing::TestParamInfo<RepairCase>& info) { return std::string(info.param.label); });

// A list as years of edits leave it: photos and videos out of order, ids of media that are gone and
// words that name nothing. Every medium it names is a member, once, and the stored text keeps what it
// had, gone media included.
TEST_F(Tags, AStoredListOfMixedIdsLoadsEveryKnownMediumAndKeepsTheRest) {
  // The gone ones first: the known ones hold the highest ids, which a lookup must not miss either.
  const std::string gone_photo = photo("gone")->get_source_id();
  const std::string gone_video = video("gone")->get_source_id();
  MediaSourceList known;
  for (const char* name : {"p3", "p1", "p10", "p2"}) {
    auto p = photo(name);
    photos->add(p);
    known.push_back(p);
  }
  auto v = video("v1");
  videos->add(v);
  known.push_back(v);

  const Strings stored_ids = {known[4]->get_source_id(), gone_photo, known[2]->get_source_id(),
                              known[0]->get_source_id(), "nothing", gone_video,
                              known[3]->get_source_id(), known[1]->get_source_id(), known[2]->get_source_id()};
  std::string list;
  for (const auto& id : stored_ids) list += id + ",";
  exec("INSERT INTO TagTable (name, photo_id_list, time_created) VALUES ('Mixed', '" + list + "', 1)");

  load();

  ASSERT_TRUE(tag("Mixed"));
  EXPECT_EQ(media_names(tag("Mixed")), (Strings{"p1", "p10", "p2", "p3", "v1"}));
  EXPECT_EQ(tag("Mixed")->get_sources_count(), 5);
  for (const auto& medium : known) EXPECT_TRUE(tag("Mixed")->contains(*medium)) << medium->get_name();
  const SourceIDSet expected(stored_ids.begin(), stored_ids.end());
  EXPECT_EQ(TagTable::get_instance()->get_row(tag("Mixed")->get_tag_id())->source_id_list, expected);
}

}  // namespace
