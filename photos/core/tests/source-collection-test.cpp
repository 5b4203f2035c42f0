/*
 * Follows sources as they leave a collection and come back: destroyed, unlinked and relinked, or
 * held in a tank until an alteration lets them go. Sources, collections and tanks are mostly
 * watched by one recorder writing to one `events` list, so the expected lists fix the order of
 * notices across objects. A source has to be a member before it is marked, and unlinked or
 * rehydrated before it can be relinked. The tank builds on the collection, unlinking through it
 * and handing released sources back to it.
 */
#include "photos/core/source-collection.h"

#include <gtest/gtest.h>

#include "photos/core/source-holding-tank.h"
#include "test-objects.h"

namespace {

using namespace CoreTest;

class SourceCollectionTest : public ::testing::Test {
 protected:
  void SetUp() override {
    photos = std::make_shared<Sources>("Photos");
    recorder.watch(*photos);
  }
  // Gives the source the shared log and has the recorder watch it as well, so its own notices fall
  // in line with those of the collection.
  std::shared_ptr<Source> src(const std::string& name, int64_t id, const std::string& type = "thumb") {
    auto s = source(name, id, &events, type);
    recorder.watch(*s);
    return s;
  }

  // Declared before the recorder that refers to it, so it is built first and destroyed last.
  Events events;
  Recorder recorder{events};
  std::shared_ptr<Sources> photos;
};

TEST_F(SourceCollectionTest, DestroyMarkedDestroysAllAndReportsMediaNotDeleted) {
  auto a = src("a", 1), b = src("b", 2), c = src("c", 3), ev = src("ev", 4, "event");
  b->deletion = Source::Deletion::REFUSE;
  // Both b and ev fail to delete, but the count and `not_removed` cover b alone: ev has the type
  // "event", while b has the default "thumb".
  ev->deletion = Source::Deletion::RAISE;
  photos->add_many({a, b, c, ev});
  events.clear();
  DataSourceList not_removed;
  int progress_calls = 0;
  int failed = photos->destroy_marked(
      *photos->mark_many({a, b, c, ev}), true, [&](uint64_t, uint64_t, bool) { return ++progress_calls > 0; },
      &not_removed);
  EXPECT_EQ(failed, 1);
  EXPECT_EQ(names(not_removed), "b");
  EXPECT_EQ(progress_calls, 4);
  // The sources are destroyed one by one before the collection reports anything. Its notices then
  // go from single items to the whole batch, and the loss of membership is announced last.
  EXPECT_EQ(events,
            (Events{"destroyed a", "destroyed b", "destroyed c", "destroyed ev", "item-destroyed a",
                    "item-destroyed b", "item-destroyed c", "item-destroyed ev", "items-destroyed a,b,c,ev",
                    "items-removed a,b,c,ev", "contents-altered +null -a,b,c,ev", "membership a null",
                    "membership b null", "membership c null", "membership ev null"}));
  // The source whose deletion was refused is gone from the collection too.
  EXPECT_EQ(photos->get_count(), 0);
}

TEST_F(SourceCollectionTest, UnlinkThenRelinkWithBacklinksFromAContainer) {
  auto a = src("a", 1), b = src("b", 2);
  photos->add_many({a, b});
  // A container listening to the unlinking records its backlink while the sources are members.
  Halcyra::ScopedConnection container(photos->signal_items_unlinking().connect([](const DataSourceList& l) {
    // This runs before the sources are removed, in time for the backlink to be part of what
    // unlinking commits.
    for (const auto& s : l) s->set_backlink(SourceBacklink("tag", "5"));
  }));
  events.clear();
  auto unlinked = photos->unlink_marked(*photos->mark_many({a, b}));
  EXPECT_EQ(names(unlinked), "a,b");
  EXPECT_EQ(events,
            (Events{"items-unlinking a,b", "items-removed a,b", "contents-altered +null -a,b",
                    "unlinked a Photos", "membership a null", "unlinked b Photos", "membership b null"}));
  // One commit carries both the collection name and the backlink text.
  EXPECT_EQ(a->commits, (std::vector<std::string>{"Photos tag=5|\n"}));
  // The collection still answers for sources that have left it by unlinking.
  EXPECT_TRUE(photos->has_backlink(SourceBacklink("tag", "5")));

  events.clear();
  photos->relink_many({a, b});
  // The sources are added as one batch and have their membership before any relinked notice goes
  // out, so a listener to that notice deals with full members.
  EXPECT_EQ(events,
            (Events{"items-added a,b", "contents-altered +a,b -null", "membership a Photos",
                    "membership b Photos", "items-relinked a,b", "relinked a Photos", "relinked b Photos"}));
  // Back in the collection a source needs neither a stored origin nor backlinks, so both are
  // cleared.
  EXPECT_EQ(a->commits.back(), "null null");
  EXPECT_FALSE(a->has_backlink(SourceBacklink("tag", "5")));
}

TEST_F(SourceCollectionTest, UnlinkWithoutBacklinksCommitsNothingUntilRelink) {
  auto a = src("a", 1);
  photos->add(a);
  photos->unlink_marked(*photos->mark(a));
  // With no listener setting a backlink there is nothing to store. Relinking still commits the
  // cleared state.
  EXPECT_TRUE(a->commits.empty());
  photos->relink(a);
  EXPECT_EQ(a->commits, (std::vector<std::string>{"null null"}));
}

TEST_F(SourceCollectionTest, UnlinkOfAMarkerWhoseObjectsLeftAnswersNone) {
  auto a = src("a", 1);
  photos->add(a);
  auto marker = photos->mark(a);
  // Destroys the source through a second marker, leaving the first one with nothing to unlink.
  // Using that one gives an empty list and no notices.
  photos->destroy_marked(*photos->mark(a), false);
  events.clear();
  EXPECT_TRUE(photos->unlink_marked(*marker).empty());
  EXPECT_TRUE(events.empty());
}

TEST_F(SourceCollectionTest, RemoveBacklinkAnnouncesOnlyOnceAnyWasRecorded) {
  events.clear();
  photos->remove_backlink(SourceBacklink("tag", "5"));
  EXPECT_TRUE(events.empty());

  auto a = src("a", 1);
  photos->add(a);
  Halcyra::ScopedConnection container(photos->signal_items_unlinking().connect([](const DataSourceList& l) {
    for (const auto& s : l) s->set_backlink(SourceBacklink("tag", "5"));
  }));
  photos->unlink_marked(*photos->mark(a));
  events.clear();
  photos->remove_backlink(SourceBacklink("tag", "5"));
  EXPECT_EQ(events, Events{"backlink-removed tag=5 a"});
  EXPECT_FALSE(a->has_backlink(SourceBacklink("tag", "5")));
  events.clear();
  // No source carries this backlink, yet the removal is announced with an empty list of sources.
  // Once a backlink has been recorded, having none left does not bring back the silence seen at
  // the start.
  photos->remove_backlink(SourceBacklink("tag", "9"));
  EXPECT_EQ(events, Events{"backlink-removed tag=9 "});
}

// A tank that keeps sources while they carry "metadata:flags" and lets them go on anything else.
class HoldingTankTest : public SourceCollectionTest {
 protected:
  void SetUp() override {
    // The base has to run first, because the tank is created on the `photos` it makes.
    SourceCollectionTest::SetUp();
    tank = SourceHoldingTank::create(
        *photos, [](DataSource&, const Alteration& alt) { return alt.has_detail("metadata", "flags"); });
    recorder.watch(*tank);
  }
  // A member of the derived class, so it is released before the base lets go of `photos`.
  std::shared_ptr<SourceHoldingTank> tank;
};

TEST_F(HoldingTankTest, UnlinkAndHoldThenAlterationRelinks) {
  auto a = src("a", 1), b = src("b", 2);
  photos->add_many({a, b});
  bool held_during_unlink = false;
  Halcyra::ScopedConnection probe(photos->signal_items_unlinking().connect(
      [&](const DataSourceList&) { held_during_unlink = tank->contains(*a); }));
  events.clear();
  tank->unlink_and_hold({a});
  EXPECT_TRUE(held_during_unlink);
  EXPECT_TRUE(tank->contains(*a));
  EXPECT_EQ(a->get_holding_tank(), tank);
  // The tank announces its new content after the notices of the unlinking.
  EXPECT_EQ(events.back(), "tank-contents-altered +a -null");

  // A kept alteration reaches neither the collection nor the views.
  events.clear();
  a->notify_altered(Alteration::create("metadata", "flags"));
  EXPECT_TRUE(events.empty());

  // "rating" is not the detail the tank keeps, so the source is released. The tank reports the
  // loss first and then the collection relinks it.
  a->notify_altered(Alteration::create("metadata", "rating"));
  EXPECT_EQ(events, (Events{"tank-contents-altered +null -a", "items-added a", "contents-altered +a -null",
                            "membership a Photos", "items-relinked a", "relinked a Photos"}));
  EXPECT_FALSE(a->get_holding_tank());
  EXPECT_EQ(tank->get_count(), 0);
}

TEST_F(HoldingTankTest, RelinksWaitForTheCollectionToThaw) {
  auto a = src("a", 1), b = src("b", 2);
  photos->add_many({a, b});
  tank->unlink_and_hold({a, b});
  // While the collection is frozen, released sources are set aside and the tank's own notice waits
  // with them.
  photos->freeze_notifications();
  events.clear();
  a->notify_altered(Alteration::create("metadata", "rating"));
  b->notify_altered(Alteration::create("metadata", "title"));
  // Out of both the tank and the collection until the thaw.
  EXPECT_FALSE(tank->contains(*a));
  EXPECT_FALSE(photos->contains(*a));
  EXPECT_TRUE(events.empty());
  photos->thaw_notifications();
  // The tank acts on "thawed" like any listener, after those connected before it.
  EXPECT_EQ(events, (Events{"thawed", "tank-contents-altered +null -a,b", "items-added a,b",
                            "contents-altered +a,b -null", "membership a Photos", "membership b Photos",
                            "items-relinked a,b", "relinked a Photos", "relinked b Photos"}));
  EXPECT_TRUE(photos->contains(*b));
}

TEST_F(HoldingTankTest, LoadedSourcesAndOrphanDestruction) {
  auto a = src("a", 1), b = src("b", 2), c = src("c", 3);
  // These sources were never members. Rehydrating ties them to `photos`, the collection the tank
  // belongs to, as if they had been loaded in the unlinked state.
  for (const auto& s : {a, b, c}) s->rehydrate_backlinks(*photos, std::string("tag=5|\n"));
  tank->add_many({a, b, c});
  EXPECT_EQ(names(tank->get_all()), "a,b,c");
  EXPECT_TRUE(tank->has_backlink(SourceBacklink("tag", "5")));
  EXPECT_FALSE(tank->has_backlink(SourceBacklink("tag", "6")));
  // Takes the backlink off the held sources; the sources themselves stay in the tank.
  tank->remove_backlink(SourceBacklink("tag", "5"));
  EXPECT_FALSE(tank->has_backlink(SourceBacklink("tag", "5")));

  b->deletion = Source::Deletion::REFUSE;
  DataSourceList not_removed;
  std::vector<uint64_t> progress;
  events.clear();
  tank->destroy_orphans(
      {a, b}, true,
      [&](uint64_t i, uint64_t, bool) {
        progress.push_back(i);
        // Answering false does not stop the run: progress still reaches 2 and b is destroyed as
        // well.
        return false;
      },
      &not_removed);
  EXPECT_EQ(names(not_removed), "b");
  EXPECT_EQ(progress, (std::vector<uint64_t>{1, 2}));
  // Both sources leave the tank in one notice before either is destroyed, so a listener does not
  // find a destroyed source in it. The refused deletion puts b in `not_removed` without sparing
  // it.
  EXPECT_EQ(events, (Events{"tank-contents-altered +null -a,b", "destroyed a", "unlinked-destroyed a",
                            "destroyed b", "unlinked-destroyed b"}));
  EXPECT_EQ(names(tank->get_all()), "c");
}

// Exposes the destroyed notice, which in the program comes from the collection's own bookkeeping.
struct Relay : Sources {
  using Sources::Sources;
  void tell(const std::shared_ptr<DataSource>& s) { notify_item_destroyed(s); }
};

TEST(HoldingTankDestroyed, ADestroyedHeldSourceLeavesTheTank) {
  Events events;
  Recorder recorder(events);
  auto photos = std::make_shared<Relay>("Photos");
  // No function is needed to judge alterations, since this test makes none.
  auto tank = SourceHoldingTank::create(*photos, nullptr);
  recorder.watch(*tank);
  auto a = source("a", 1), b = source("b", 2);
  photos->add_many({a, b});
  tank->unlink_and_hold({a});
  events.clear();
  photos->tell(b);  // not held: ignored
  EXPECT_TRUE(events.empty());
  // The source is not really destroyed here: the notice alone makes the tank drop it and clear the
  // source's link back to the tank.
  photos->tell(a);
  EXPECT_EQ(events, Events{"tank-contents-altered +null -a"});
  EXPECT_FALSE(tank->contains(*a));
  EXPECT_FALSE(a->get_holding_tank());
}

TEST(HoldingTankLifetime, TankAndHeldSourcesDoNotKeepEachOtherAlive) {
  auto photos = std::make_shared<Sources>("Photos");
  auto a = source("a", 1);
  photos->add(a);
  std::weak_ptr<SourceHoldingTank> gone;
  {
    // The tank's one owner is this local variable, while `photos` and `a` outlive it. A strong
    // reference from either would keep `gone` from expiring.
    auto tank = SourceHoldingTank::create(*photos, nullptr);
    gone = tank;
    tank->unlink_and_hold({a});
  }
  EXPECT_TRUE(gone.expired());
  EXPECT_FALSE(a->get_holding_tank());
  // Free again: a later alteration reaches no dead tank.
  a->notify_altered(Alteration::create("metadata", "name"));
}

}  // namespace
