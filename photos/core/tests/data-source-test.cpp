/*
 * Exercises a single data source from several sides: the text forms of its id and backlinks, the
 * storing and reloading of those backlinks, the views subscribed to it and the end of its life.
 * Backlinks, relinking and orphan destruction are tested on sources that were added to a `Sources`
 * collection, marked and unlinked, or tied to one by rehydrating. What a source writes is read
 * from its `commits` list: each entry is a collection name, a space and the backlink text, with
 * "null" where either is absent. The closing death tests check that steps taken out of order stop
 * the process.
 */
#include "photos/core/data-source.h"

#include <gtest/gtest.h>

#include "photos/core/data-view.h"
#include "test-objects.h"

namespace {

using namespace CoreTest;

TEST(DataSource, SourceIdIsTypeNameAndSixteenHexDigits) {
  // The id is printed as its 64-bit pattern in zero-padded hex: 42 is 0x2a, and -1 becomes sixteen
  // f digits instead of a minus sign.
  EXPECT_EQ(source("e", 42, nullptr, "event")->get_source_id(), "event-000000000000002a");
  EXPECT_EQ(source("e", -1, nullptr, "event")->get_source_id(), "event-ffffffffffffffff");
}

TEST(SourceBacklink, FormsAndParsing) {
  auto tag = source("t", 5, nullptr, "tag");
  SourceBacklink b = SourceBacklink::from_source(*tag);
  EXPECT_EQ(b.get_name(), "tag");
  EXPECT_EQ(b.get_value(), "5");
  EXPECT_EQ(b.to_string(), "Backlink tag=5");
  // Surrounding spaces are dropped from both name and value before comparing, but case still
  // counts.
  EXPECT_EQ(SourceBacklink(" event ", " 12 "), SourceBacklink("event", "12"));
  EXPECT_FALSE(SourceBacklink("event", "12") == SourceBacklink("Event", "12"));
  // Equal backlinks must hash alike, or a hashed container would miss one, so the hash has to see
  // the trimmed text too.
  EXPECT_EQ(SourceBacklink::Hash{}(SourceBacklink(" event ", "12")),
            SourceBacklink::Hash{}(SourceBacklink("event", "12")));
  struct Case {
    const char* value;
    int64_t id;
  } cases[] = {{"42", 42}, {"-7", -7}, {"0x1f", 31}, {"010", 8}, {"9223372036854775807", INT64_MAX}};
  for (auto c : cases) EXPECT_EQ(SourceBacklink("tag", c.value).get_instance_id(), c.id) << c.value;
  EXPECT_TRUE(SourceBacklink::validate_name_value("tag", "5"));
  // '=' ends the name and '|' ends each value in the stored text, so a name or value holding one
  // of them would be split differently when read back.
  EXPECT_FALSE(SourceBacklink::validate_name_value("t=g", "5"));
  EXPECT_FALSE(SourceBacklink::validate_name_value("t|g", "5"));
  EXPECT_FALSE(SourceBacklink::validate_name_value("tag", "5|6"));
}

// A source with backlinks as if it were being unlinked from `home`.
class BacklinkTest : public ::testing::Test {
 protected:
  // Leaves `photo` outside `home` but still tied to it, which is why later commits start with
  // "Photos". Clearing `commits` lets each test count from zero.
  void SetUp() override {
    home = std::make_shared<Sources>("Photos");
    photo = source("p", 1);
    home->add(photo);
    home->unlink_marked(*home->mark(photo));
    photo->commits.clear();
  }
  std::shared_ptr<Sources> home;
  std::shared_ptr<Source> photo;
};

TEST_F(BacklinkTest, TextFormHoldsEveryValueWithATrailingBar) {
  photo->set_backlink(SourceBacklink("tag", "5"));
  // The repeat is kept, not merged: two copies are counted below.
  photo->set_backlink(SourceBacklink("tag", "5"));
  EXPECT_TRUE(photo->has_backlink(SourceBacklink("tag", "5")));
  EXPECT_EQ(photo->get_backlinks("tag").size(), 2u);
  EXPECT_TRUE(photo->get_backlinks("event").empty());

  // Removing the value removes both copies, drops the name and commits no text.
  EXPECT_TRUE(photo->remove_backlink(SourceBacklink("tag", "5")));
  EXPECT_FALSE(photo->has_backlink(SourceBacklink("tag", "5")));
  EXPECT_EQ(photo->commits, (std::vector<std::string>{"Photos null"}));
  EXPECT_FALSE(photo->remove_backlink(SourceBacklink("tag", "5")));

  photo->set_backlink(SourceBacklink("tag", "5"));
  photo->set_backlink(SourceBacklink("tag", "7"));
  photo->set_backlink(SourceBacklink("event", "12"));
  // Drops what the removals above committed; setting a backlink in this state adds no entry.
  photo->commits.clear();
  // A removal that finds nothing answers false yet still commits the current text, which gives the
  // test a way to see it. Values keep the order they were set in, while "event", set last, is
  // written first.
  EXPECT_FALSE(photo->remove_backlink(SourceBacklink("tag", "8")));
  ASSERT_EQ(photo->commits.size(), 1u);
  EXPECT_EQ(photo->commits[0], "Photos event=12|\ntag=5|7|\n");
}

TEST_F(BacklinkTest, StoredTextRoundTrips) {
  // The second 5 is there on purpose: duplicates and their order must survive the trip through
  // text.
  for (const char* v : {"5", "7", "5"}) photo->set_backlink(SourceBacklink("tag", v));
  photo->set_backlink(SourceBacklink("event", "12"));
  photo->remove_backlink(SourceBacklink("tag", "99"));  // commits the current text
  ASSERT_EQ(photo->commits.size(), 1u);
  // Cuts off the collection name and its space, leaving just the text that rehydrating takes.
  std::string stored = photo->commits[0].substr(std::string("Photos ").size());

  auto loaded = source("loaded", 2);
  loaded->rehydrate_backlinks(*home, stored);
  for (const char* name : {"tag", "event"}) {
    auto a = photo->get_backlinks(name), b = loaded->get_backlinks(name);
    ASSERT_EQ(a.size(), b.size()) << name;
    for (size_t i = 0; i < a.size(); ++i) EXPECT_EQ(a[i], b[i]) << name;
  }
  // Removing a value that is absent makes the reloaded source commit its text as well. Equal
  // entries show that the text is stable over a reload and that `home` was taken as the collection
  // it came from.
  loaded->remove_backlink(SourceBacklink("tag", "99"));
  ASSERT_EQ(loaded->commits.size(), 1u);
  EXPECT_EQ(loaded->commits[0], photo->commits[0]);
}

TEST_F(BacklinkTest, RehydrateSkipsWhatItCannotRead) {
  // The second line has no '=', the third is empty, and "event=|" holds just an empty value, so
  // these three yield no backlinks while the first gives 5 and 7.
  auto stored = std::string("tag=5|7|\nbogus\n\nevent=|\n");
  photo->rehydrate_backlinks(*home, stored);
  EXPECT_EQ(photo->get_backlinks("tag").size(), 2u);
  EXPECT_EQ(photo->get_backlinks("tag")[1].get_value(), "7");
  EXPECT_TRUE(photo->get_backlinks("event").empty());
  EXPECT_TRUE(photo->get_backlinks("bogus").empty());

  // Whatever the database hands back, reading it never fails.
  const char* hostile[] = {"", "\n\n", "=", "=|||", "|=|", "a==b|", "x=\xff\xfe|", "tag=5", "tag=5|\ntag=9|"};
  for (const char* text : hostile) {
    auto other = source("o", 2);
    // Nothing is asserted here: returning without throwing or crashing is the check.
    other->rehydrate_backlinks(*home, std::string(text));
  }
  auto last = source("l", 3);
  // A later line for the same name replaces the earlier one, so 9 is left alone, and the last line
  // counts even without its newline.
  last->rehydrate_backlinks(*home, std::string("tag=5|\ntag=9|"));
  ASSERT_EQ(last->get_backlinks("tag").size(), 1u);
  EXPECT_EQ(last->get_backlinks("tag")[0].get_value(), "9");

  // Rehydrated sources come back through relinking like any unlinked one.
  auto held = source("h", 4);
  // Having no stored text is accepted too; the call still ties the source to `home`, without which
  // `relink` would refuse it.
  held->rehydrate_backlinks(*home, std::nullopt);
  home->relink(held);
  EXPECT_TRUE(home->contains(*held));
  // The single entry comes from relinking, which clears both the collection name and the text.
  EXPECT_EQ(held->commits, (std::vector<std::string>{"null null"}));
}

TEST(DataSourceSubscribers, DestroyTellsEachViewOnceAndFreesTheSlot) {
  auto s = source("s", 1);
  auto v1 = DataView::create(s);
  auto v2 = DataView::create(s);
  int told1 = 0, told2 = 0;
  Halcyra::Connections c;
  c += v1->signal_unsubscribed().connect([&](DataSource& from) {
    EXPECT_EQ(&from, s.get());
    ++told1;
  });
  c += v2->signal_unsubscribed().connect([&](DataSource&) { ++told2; });
  std::vector<DataView*> order;
  s->contact_subscribers([&](DataView& v) { order.push_back(&v); });
  EXPECT_EQ(order, (std::vector<DataView*>{v1.get(), v2.get()}));

  // Marking has to come first: `destroy` on an unmarked source fails its check.
  s->internal_mark_for_destroy();
  s->destroy();
  EXPECT_EQ(told1, 1);
  EXPECT_EQ(told2, 1);
  order.clear();
  // Both views are still alive here, so an empty result means that destroying the source
  // unsubscribed them.
  s->contact_subscribers([&](DataView& v) { order.push_back(&v); });
  EXPECT_TRUE(order.empty());
  EXPECT_TRUE(s->is_destroyed());
}

TEST(DataSourceSubscribers, SlotsAreReusedInOrder) {
  auto s = source("s", 1);
  std::vector<std::shared_ptr<DataView>> views;
  for (int i = 0; i < 6; ++i) views.push_back(DataView::create(s));
  // The vector holds the one strong reference, so this ends the view and frees slot 1. The next
  // view created takes that slot instead of going to the end.
  views[1].reset();
  auto reused = DataView::create(s);
  std::vector<DataView*> order;
  s->contact_subscribers([&](DataView& v) { order.push_back(&v); });
  EXPECT_EQ(order, (std::vector<DataView*>{views[0].get(), reused.get(), views[2].get(), views[3].get(),
                                           views[4].get(), views[5].get()}));
}

TEST(DataSourceLifetime, SourcesAndViewsDoNotKeepEachOtherAlive) {
  std::weak_ptr<DataSource> source_gone;
  std::weak_ptr<DataView> view_gone;
  {
    auto s = source("s", 1);
    auto v = DataView::create(s);
    // If source and view each owned the other, both weak pointers would still be live after this
    // scope.
    source_gone = s;
    view_gone = v;
  }
  EXPECT_TRUE(view_gone.expired());
  EXPECT_TRUE(source_gone.expired());

  // A view dropped while the source is calling its subscribers is skipped, never called dead.
  auto s = source("s", 2);
  auto first = DataView::create(s);
  auto second = DataView::create(s);
  std::weak_ptr<DataView> second_gone = second;
  int calls = 0;
  s->contact_subscribers([&](DataView&) {
    ++calls;
    // Drops the second view during the call for the first, so the source has to check each
    // subscriber again just before calling it.
    second.reset();
  });
  EXPECT_EQ(calls, 1);
  EXPECT_TRUE(second_gone.expired());
}

TEST(DataSourceOrphans, DestroyOrphanReportsAFailedDeletionButStillDestroys) {
  Events events;
  Recorder recorder(events);
  auto home = std::make_shared<Sources>("Photos");
  recorder.watch(*home);
  struct Case {
    Source::Deletion deletion;
    bool delete_backing;
    // The expected return value. The last row would raise if deletion were tried, but with
    // `delete_backing` false it is not, so the answer is true.
    bool answer;
  } cases[] = {{Source::Deletion::OK, true, true},
               {Source::Deletion::REFUSE, true, false},
               {Source::Deletion::RAISE, true, false},
               {Source::Deletion::RAISE, false, true}};
  int n = 0;
  for (auto c : cases) {
    ++n;
    auto s = source("s" + std::to_string(n), n);
    s->deletion = c.deletion;
    home->add(s);
    home->unlink_marked(*home->mark(s));
    recorder.watch(*s);
    events.clear();
    EXPECT_EQ(s->destroy_orphan(c.delete_backing), c.answer);
    // The events are the same in each row: a failed deletion changes the answer, not the
    // destruction.
    EXPECT_EQ(events, (Events{"destroyed " + s->get_name(), "unlinked-destroyed " + s->get_name()}));
  }
}

}  // namespace

namespace {

using namespace CoreTest;

TEST(DataSourceDeathTest, LifeCycleRulesAreInvariants) {
  // In this style each death statement runs in a freshly started child process, so whatever it
  // changes is lost and the parent's collections stay as they were for the next check. The second
  // argument is matched against the child's error output.
  GTEST_FLAG_SET(death_test_style, "threadsafe");
  auto photos = std::make_shared<Sources>("Photos");
  auto other = std::make_shared<Sources>("Other");
  auto a = source("a", 1);
  photos->add(a);
  // A source leaves its collection only destroyed or unlinked.
  EXPECT_DEATH(photos->clear(), "is_destroyed_");
  // One collection at a time.
  EXPECT_DEATH(other->add(a), "member_of_ == nullptr");
  EXPECT_DEATH(a->destroy(), "marked_for_destroy_");
  // Runs in the parent, so from here on `a` is unlinked, as the relink check needs.
  photos->unlink_marked(*photos->mark(a));
  // Back only to the collection it came from.
  EXPECT_DEATH(other->relink(a), "unlinked_from");
  EXPECT_DEATH(a->set_backlink(SourceBacklink("ta=g", "5")), "validate_name_value");
}

}  // namespace
