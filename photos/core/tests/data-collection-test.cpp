/*
 * Checks that collections keep their members in order and announce changes in a set sequence.
 * Collection signals and member notifications are written as text into one event list, so a
 * comparison covers their content and their order relative to each other. The first cases work
 * through single operations such as adding, marking, freezing and properties. The last two run
 * long random sequences and compare the order after each change with one computed independently.
 */
#include "photos/core/data-collection.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <random>

#include "test-objects.h"

namespace {

using namespace CoreTest;

// Ties one event list to the collections and items of a case. Many cases clear the list after
// their setup, so that only the events of the step under test are compared.
class DataCollectionTest : public ::testing::Test {
 protected:
  std::shared_ptr<DataCollection> make(const std::string& name = "Photos") {
    auto c = DataCollection::create(name);
    recorder.watch(*c);
    return c;
  }
  // The item gets the same list the recorder writes to, which makes the order between a
  // collection's signals and its members' own notifications visible.
  std::shared_ptr<Item> it(const std::string& name, int key = 0) { return item(name, key, &events); }

  // Must stay declared before recorder, which is constructed from it: members are built in this
  // order and destroyed in reverse.
  Events events;
  Recorder recorder{events};
};

TEST(DataObject, IdsComeFromOneCounterUnlessGiven) {
  DataObject::reset_object_ids_for_tests();  // as in a fresh process: the counter starts at 0
  Item first("a", 0, nullptr);
  Item second("b", 0, nullptr);
  // An explicit id neither uses up a number nor moves the counter: after 0, 1 and the given 17 the
  // next object gets 2.
  Item explicit_id("c", 0, nullptr, 17);
  Item third("d", 0, nullptr);
  EXPECT_EQ(first.get_object_id(), 0);
  EXPECT_EQ(second.get_object_id(), 1);
  EXPECT_EQ(explicit_id.get_object_id(), 17);
  EXPECT_EQ(third.get_object_id(), 2);
}

TEST_F(DataCollectionTest, AddAnnouncesThenTellsTheMember) {
  auto c = make();
  auto a = it("a");
  EXPECT_TRUE(c->add(a));
  // The second add is refused and leaves no trace: the events compared below are those of the
  // first.
  EXPECT_FALSE(c->add(a));
  EXPECT_EQ(events, (Events{"items-added a", "contents-altered +a -null", "membership a Photos"}));
  EXPECT_EQ(a->get_membership(), c.get());
  EXPECT_EQ(a->internal_get_ordinal(), 0);
  EXPECT_EQ(c->to_string(), "Photos (1)");
}

TEST_F(DataCollectionTest, AddManySkipsMembersAndAnnouncesOnce) {
  auto c = make();
  auto a = it("a"), b = it("b"), x = it("x");
  c->add(x);
  events.clear();
  std::vector<std::pair<uint64_t, uint64_t>> progress;
  // Progress counts only the objects that are new, from zero: of the three passed in x is already
  // a member, so the reports are 0 of 2 and 1 of 2.
  auto added = c->add_many({a, x, b}, [&](uint64_t i, uint64_t n, bool) {
    progress.emplace_back(i, n);
    return false;  // ignored
  });
  EXPECT_EQ(names(added), "a,b");
  // x took ordinal 0 when it was added, so the new members continue with 1 and 2.
  EXPECT_EQ(a->internal_get_ordinal(), 1);
  EXPECT_EQ(b->internal_get_ordinal(), 2);
  EXPECT_EQ(events, (Events{"items-added a,b", "contents-altered +a,b -null", "membership a Photos",
                            "membership b Photos"}));
  EXPECT_EQ(progress, (std::vector<std::pair<uint64_t, uint64_t>>{{0, 2}, {1, 2}}));

  events.clear();
  EXPECT_TRUE(c->add_many({a, b}).empty());
  EXPECT_TRUE(events.empty());
}

TEST_F(DataCollectionTest, OrderIsComparatorThenInsertion) {
  auto c = make();
  auto a = it("a", 3), b = it("b", 1), d = it("d", 2), e = it("e", 1);
  c->add_many({a, b, d, e});
  EXPECT_EQ(names(c->get_all()), "a,b,d,e");
  events.clear();
  c->set_comparator(
      [](const DataObject& x, const DataObject& y) {
        return static_cast<int64_t>(static_cast<const Item&>(x).key - static_cast<const Item&>(y).key);
      },
      nullptr);
  // The keys are b 1, e 1, d 2 and a 3. The tie between b and e goes to b, whose ordinal 1 is
  // lower than e's 3.
  EXPECT_EQ(names(c->get_all()), "b,e,d,a");
  EXPECT_EQ(events, Events{"ordering-changed"});
  EXPECT_EQ(c->index_of(*d), 2);
  EXPECT_EQ(c->get_at(3), a);
  EXPECT_TRUE(c->get_comparator());

  // Everything equal: insertion order.
  c->set_comparator([](const DataObject&, const DataObject&) { return int64_t{0}; }, nullptr);
  EXPECT_EQ(names(c->get_all()), "a,b,d,e");
  c->reset_comparator();
  EXPECT_FALSE(c->get_comparator());
  EXPECT_FALSE(c->get_comparator_predicate());
}

TEST_F(DataCollectionTest, RemovingAndReaddingGivesAHigherOrdinal) {
  auto c = make();
  auto a = it("a"), b = it("b");
  c->add_many({a, b});
  c->remove_marked(*c->mark(a));
  EXPECT_EQ(a->internal_get_ordinal(), -1);
  EXPECT_FALSE(a->has_membership());
  c->add(a);
  // Ordinals are not reused: a had 0 and b has 1, so a comes back with 2 and sorts behind b.
  EXPECT_EQ(a->internal_get_ordinal(), 2);
  EXPECT_EQ(names(c->get_all()), "b,a");
}

TEST_F(DataCollectionTest, RemoveMarkedAndClearAnnounceOnce) {
  auto c = make();
  auto a = it("a"), b = it("b"), d = it("d");
  c->add_many({a, b, d});
  events.clear();
  // The announcement follows the order of marking, d before a, whereas clear below reports the
  // members in collection order.
  c->remove_marked(*c->mark_many({d, a}));
  EXPECT_EQ(events, (Events{"items-removed d,a", "contents-altered +null -d,a", "membership d null",
                            "membership a null"}));
  EXPECT_EQ(names(c->get_all()), "b");

  c->add_many({a, d});
  events.clear();
  c->clear();
  EXPECT_EQ(events, (Events{"items-removed b,a,d", "contents-altered +null -b,a,d", "membership b null",
                            "membership a null", "membership d null"}));
  events.clear();
  c->clear();
  EXPECT_TRUE(events.empty());
  c->add(b);
  // Clearing does not restart the ordinals: the first three members took 0 to 2, the readded a and
  // d took 3 and 4, so b gets 5.
  EXPECT_EQ(b->internal_get_ordinal(), 5);
}

TEST_F(DataCollectionTest, MarkersDropMembersThatLeave) {
  auto c = make();
  auto a = it("a"), b = it("b"), d = it("d");
  c->add_many({a, b, d});
  auto only_a = c->mark(a);
  auto ab = c->mark_many({a, b});
  // Removal through one marker also takes a out of the others: only_a becomes empty but may still
  // be used, and ab keeps b.
  c->remove_marked(*c->mark(a));
  // The marker whose only object left announces nothing.
  events.clear();
  c->remove_marked(*only_a);
  EXPECT_TRUE(events.empty());
  EXPECT_EQ(ab->get_count(), 1);
  c->clear();
  EXPECT_EQ(ab->get_count(), 0);
  c->add_many({a, b, d});
  auto all = c->start_marking();
  all->mark_all();
  EXPECT_EQ(all->get_count(), 3);
  // The result is the new state: b was marked, so the first toggle unmarks it and gives false, the
  // second marks it again.
  EXPECT_FALSE(all->toggle(b));
  EXPECT_TRUE(all->toggle(b));
  all->unmark_many({a, d});
  EXPECT_EQ(names(all->get_all()), "b");
}

TEST_F(DataCollectionTest, ActOnMarkedStopsWhenTheActionSaysSo) {
  auto c = make();
  auto a = it("a"), b = it("b"), d = it("d");
  c->add_many({a, b, d});
  auto marker = c->mark_many({a, b, d});
  std::vector<std::string> acted;
  int progress_calls = 0;
  // The action returns true for a, so progress reports 1 of 3. For b it returns false, which ends
  // the run before a second report, and d is not acted on.
  c->act_on_marked(
      *marker,
      [&](const std::shared_ptr<DataObject>& o) {
        acted.push_back(o->get_name());
        return acted.size() < 2;
      },
      [&](uint64_t count, uint64_t total, bool) {
        ++progress_calls;
        EXPECT_EQ(total, 3u);
        EXPECT_EQ(count, 1u);
        return true;
      });
  EXPECT_EQ(acted, (std::vector<std::string>{"a", "b"}));
  EXPECT_EQ(progress_calls, 1);
  // Finished: its count stays as it was.
  EXPECT_EQ(marker->get_count(), 3);
}

TEST_F(DataCollectionTest, AlterationsAnnounceAtOnceAndResortWhenTheyMayMove) {
  auto c = make();
  auto a = it("a", 1), b = it("b", 2);
  c->add_many({a, b});
  c->set_comparator(
      [](const DataObject& x, const DataObject& y) {
        return static_cast<int64_t>(static_cast<const Item&>(x).key - static_cast<const Item&>(y).key);
      },
      [](const DataObject&, const Alteration& alt) { return alt.has_detail("metadata", "rating"); });
  events.clear();
  // The key alone moves nothing. With 5 against b's 2 the item belongs behind b, yet it stays in
  // front until an alteration arrives that the predicate accepts.
  a->key = 5;
  // The predicate says a name change cannot move it: no re-sort.
  a->notify_altered(Alteration::create("metadata", "name"));
  EXPECT_EQ(events, Events{"items-altered a=metadata:name"});
  EXPECT_EQ(names(c->get_all()), "a,b");
  events.clear();
  a->notify_altered(Alteration::create("metadata", "rating"));
  // Outside a freeze the re-sort is announced before the alteration, so listeners to the latter
  // already see the new order.
  EXPECT_EQ(events, (Events{"ordering-changed", "items-altered a=metadata:rating"}));
  EXPECT_EQ(names(c->get_all()), "b,a");
}

TEST_F(DataCollectionTest, FrozenAlterationsMergeUntilTheLastThaw) {
  auto c = make();
  auto x = it("x", 1), y = it("y", 2);
  c->add_many({x, y});
  c->set_comparator(
      [](const DataObject& p, const DataObject& q) {
        return static_cast<int64_t>(static_cast<const Item&>(p).key - static_cast<const Item&>(q).key);
      },
      nullptr);
  events.clear();

  c->thaw_notifications();  // without a freeze: nothing
  EXPECT_TRUE(events.empty());

  c->freeze_notifications();
  c->freeze_notifications();
  x->notify_altered(Alteration::from_list("metadata:name"));
  x->key = 3;
  x->notify_altered(Alteration::from_list("metadata:rating"));
  // Membership changes are not held back.
  auto z = it("z", 9);
  c->add(z);
  // Two freezes need two thaws. This one only lowers the depth, so neither "thawed" nor the
  // alterations held back for x appear yet.
  c->thaw_notifications();
  EXPECT_EQ(events, (Events{"frozen", "items-added z", "contents-altered +z -null", "membership z Photos"}));
  events.clear();
  EXPECT_TRUE(c->are_notifications_frozen());

  AlterationMap seen;
  // The merged alteration is taken from the signal because its text may list the two pairs in
  // either order. For the same reason the first event is not compared as text.
  Halcyra::ScopedConnection grab(
      c->signal_items_altered().connect([&](const AlterationMap& m) { seen = m; }));
  c->thaw_notifications();
  ASSERT_EQ(events.size(), 3u);
  // After a thaw the sequence is the other way round from an immediate alteration: the merged
  // items-altered comes first, then the re-sort, and "thawed" last.
  EXPECT_EQ(events[1], "ordering-changed");
  EXPECT_EQ(events[2], "thawed");
  ASSERT_EQ(seen.size(), 1u);
  const auto& merged = seen.at(x);
  EXPECT_TRUE(merged->has_detail("metadata", "name"));
  EXPECT_TRUE(merged->has_detail("metadata", "rating"));
  // x was raised from 1 to 3 during the freeze, so it now stands between y with 2 and z with 9.
  EXPECT_EQ(names(c->get_all()), "y,x,z");

  // A thaw with nothing held back emits only "thawed".
  events.clear();
  c->freeze_notifications();
  c->thaw_notifications();
  EXPECT_EQ(events, (Events{"frozen", "thawed"}));
}

TEST_F(DataCollectionTest, PropertiesAnnounceOnlyRealChanges) {
  auto c = make();
  auto a = it("a"), b = it("b");
  c->add_many({a, b});
  events.clear();

  c->set_property("show-titles", true);
  c->set_property("show-titles", true);
  c->set_property("show-titles", false);
  c->set_property("columns", 3);
  c->set_property("columns", 3);
  EXPECT_EQ(events, (Events{"property-set show-titles null->true", "member-property-set a show-titles",
                            "member-property-set b show-titles", "property-set show-titles true->false",
                            "member-property-set a show-titles", "member-property-set b show-titles",
                            "property-set columns null->3", "member-property-set a columns",
                            "member-property-set b columns"}));
  // The default passed in applies only when the property is missing, so the stored false wins over
  // true.
  EXPECT_EQ(std::any_cast<bool>(a->get_collection_property("show-titles", true)), false);

  // Another type needs its own equality.
  auto same_text = [](const std::any& p, const std::any& q) {
    return std::any_cast<std::string>(p) == std::any_cast<std::string>(q);
  };
  events.clear();
  a->set_collection_property("title", std::string("x"), same_text);
  a->set_collection_property("title", std::string("x"), same_text);
  // Setting through a member sets the property on its collection: one property-set plus one
  // notification for each of the two members. The second call finds an equal value and adds
  // nothing.
  EXPECT_EQ(events.size(), 3u);

  events.clear();
  c->clear_property("title");
  c->clear_property("title");
  EXPECT_EQ(events, (Events{"property-cleared title", "member-property-cleared a title",
                            "member-property-cleared b title"}));

  // Without a collection a read gives the passed default, or an empty value if there is none.
  auto outside = it("outside");
  EXPECT_FALSE(outside->get_collection_property("show-titles").has_value());
  EXPECT_EQ(std::any_cast<int>(outside->get_collection_property("columns", 7)), 7);
}

TEST(DataCollectionDeathTest, PropertyOfAnotherTypeNeedsAnEquality) {
  GTEST_FLAG_SET(death_test_style, "threadsafe");
  auto c = std::make_shared<DataCollection>("c");
  EXPECT_DEATH(c->set_property("title", std::string("x")), "value_equals must be specified for this type");
}

TEST(DataCollectionDeathTest, MarkersBelongToOneCollectionAndOneUse) {
  GTEST_FLAG_SET(death_test_style, "threadsafe");
  auto c = std::make_shared<DataCollection>("c");
  auto other = std::make_shared<DataCollection>("other");
  auto a = item("a", 0);
  c->add(a);
  // The marker comes from c, so another collection must refuse it. The dying statement runs in a
  // child process, so c and a are unchanged for the steps below.
  EXPECT_DEATH(other->remove_marked(*c->mark(a)), "is_valid");
  auto m = c->mark(a);
  c->remove_marked(*m);
  // A marker serves for one operation; its use in the line above has made it invalid.
  EXPECT_DEATH(c->remove_marked(*m), "is_valid");
  // Only members may be marked.
  EXPECT_DEATH(c->mark(a), "contains");
}

TEST(DataCollectionLifetime, MembersOutlivingTheirCollectionLoseTheLink) {
  auto a = item("a", 0);
  std::weak_ptr<DataCollection> gone;
  {
    auto c = std::make_shared<DataCollection>("c");
    gone = c;
    c->add(a);
  }
  // No member keeps its collection alive, and none points at a dead one.
  EXPECT_TRUE(gone.expired());
  EXPECT_FALSE(a->has_membership());
  EXPECT_EQ(a->internal_get_ordinal(), -1);
  EXPECT_FALSE(a->get_collection_property("x").has_value());
  // An alteration with no collection left to report to must simply return.
  a->notify_altered(Alteration::create("metadata", "name"));
}

TEST(DataCollectionSingletons, SingletonHelpers) {
  auto a = item("a", 0);
  auto single = DataCollection::get_singleton(a);
  EXPECT_EQ(single.size(), 1);
  EXPECT_TRUE(single.contains(a));
  auto map = DataCollection::get_alteration_singleton(a, Alteration::create("image", "crop"));
  ASSERT_EQ(map.size(), 1u);
  EXPECT_EQ(map.begin()->first, a);
}

TEST_F(DataCollectionTest, DatasetCopyKeepsOrderButNotTheComparator) {
  auto c = make();
  auto a = it("a", 2), b = it("b", 1);
  c->add_many({a, b});
  c->set_comparator(
      [](const DataObject& p, const DataObject& q) {
        return static_cast<int64_t>(static_cast<const Item&>(p).key - static_cast<const Item&>(q).key);
      },
      nullptr);
  auto copy = c->get_dataset_copy();
  // The copy takes over the sorted order, b with key 1 before a with 2, although it has no
  // comparator that would produce it.
  EXPECT_EQ(names(copy->get_all()), "b,a");
  EXPECT_FALSE(copy->get_comparator());
  EXPECT_TRUE(copy->contains(*a));
  EXPECT_EQ(copy->index_of(*a), 1);
  // The copy's stored predicate is the reset one: no alteration moves an object there.
  a->key = 0;
  // The temporary alteration lives until the end of the full expression, so the raw pointer holds
  // for the whole call.
  EXPECT_FALSE(copy->resort_object(*a, Alteration::create("metadata", "rating").get()));
}

}  // namespace

namespace {

// Random adds, removals and key changes: the order must always be the comparator's with insertion
// breaking ties, however the members got there.
TEST(DataCollectionOrder, StaysSortedThroughRandomChanges) {
  // A constant seed makes a failure repeatable with the same standard library. Sixty items share
  // 21 possible keys, so ties are certain and the insertion rule is really put to use.
  std::mt19937 random(11);
  std::uniform_int_distribution<int> keys(0, 20), op(0, 9);
  auto c = std::make_shared<DataCollection>("c");
  auto by_key = [](const DataObject& x, const DataObject& y) {
    return static_cast<int64_t>(static_cast<const Item&>(x).key - static_cast<const Item&>(y).key);
  };
  c->set_comparator(by_key, nullptr);
  std::vector<std::shared_ptr<Item>> pool;
  for (int i = 0; i < 60; ++i) pool.push_back(item("i" + std::to_string(i), keys(random)));
  auto rating = Alteration::create("metadata", "rating");
  for (int stepno = 0; stepno < 2000; ++stepno) {
    auto& x = pool[static_cast<size_t>(random() % pool.size())];
    int what = op(random);
    if (what < 3) {
      c->add(x);
    } else if (what < 4) {
      // Only members may be marked, hence the check before the removal.
      if (c->contains(*x)) c->remove_marked(*c->mark(x));
    } else if (what < 5) {
      DataObjectList some;
      // The five picks may repeat one another or already be members; add_many has to cope with
      // both.
      for (int k = 0; k < 5; ++k) some.push_back(pool[static_cast<size_t>(random() % pool.size())]);
      c->add_many(some);
    } else if (c->contains(*x)) {
      // Between these two lines the item may stand in the wrong place for its key, so the
      // alteration must follow before the order is used again.
      x->key = keys(random);
      x->notify_altered(rating);
    }
    // The expected list starts from the collection's own contents, so this checks the order and
    // not who is a member. Ordinals differ between members, which leaves only one correct order.
    DataObjectList expected = c->get_all();
    std::sort(expected.begin(), expected.end(), [&](const auto& p, const auto& q) {
      int64_t r = by_key(*p, *q);
      return r != 0 ? r < 0 : p->internal_get_ordinal() < q->internal_get_ordinal();
    });
    ASSERT_EQ(c->get_all(), expected) << "step " << stepno;
    for (int i = 0; i < c->get_count(); ++i) ASSERT_EQ(c->index_of(*c->get_at(i)), i);
  }
}

}  // namespace

namespace {

// Single and bulk removals mixed with additions, re-sorts and searches: the set always holds exactly
// what a plain model says, in the model's order.
TEST(DataSetModel, MatchesAModelThroughMixedChanges) {
  std::mt19937 random(5);
  std::uniform_int_distribution<int> keys(0, 30), op(0, 11);
  DataSet set;
  set.set_comparator(
      [](const DataObject& x, const DataObject& y) {
        return static_cast<int64_t>(static_cast<const Item&>(x).key - static_cast<const Item&>(y).key);
      },
      nullptr);
  std::vector<std::shared_ptr<Item>> pool;
  // Ordinals are what a collection gives; here each item keeps the one it was made with.
  auto holder = std::make_shared<DataCollection>("holder");
  for (int i = 0; i < 80; ++i) {
    pool.push_back(item("i" + std::to_string(i), keys(random)));
    holder->add(pool.back());
  }
  std::vector<std::shared_ptr<Item>> model;
  auto in_model = [&](const std::shared_ptr<Item>& x) {
    return std::find(model.begin(), model.end(), x) != model.end();
  };
  for (int stepno = 0; stepno < 3000; ++stepno) {
    auto x = pool[static_cast<size_t>(random() % pool.size())];
    int what = op(random);
    if (what < 3) {
      // The set is called and compared before the model changes, as the expected answer depends on
      // the state before the step.
      EXPECT_EQ(set.add(x), !in_model(x));
      if (!in_model(x)) model.push_back(x);
    } else if (what < 7) {
      EXPECT_EQ(set.remove(*x), in_model(x));
      model.erase(std::remove(model.begin(), model.end(), x), model.end());
    } else if (what < 8) {
      DataObjectList some;
      // The picks may repeat or be absent from the set; the model ignores those, and the set has
      // to do the same.
      for (int k = 0; k < 4; ++k) {
        auto y = pool[static_cast<size_t>(random() % pool.size())];
        some.push_back(y);
        model.erase(std::remove(model.begin(), model.end(), y), model.end());
      }
      set.remove_many(some);
    } else if (what < 10) {
      if (in_model(x)) {
        // The key changes before the set is told, so the set has to find the item even though its
        // place may no longer fit its key.
        x->key = keys(random);
        set.resort_object(*x, nullptr);
      }
    } else {
      if (in_model(x)) {
        ASSERT_EQ(set.get_all().at(static_cast<size_t>(set.index_of(*x))), x);
      }
      // A search changes nothing, so the comparison with the model is skipped.
      continue;
    }
    std::sort(model.begin(), model.end(), [](const auto& p, const auto& q) {
      return p->key != q->key ? p->key < q->key : p->internal_get_ordinal() < q->internal_get_ordinal();
    });
    // Sizes are compared first, so that the loop below reads no position the set lacks and surplus
    // elements do not go unnoticed.
    ASSERT_EQ(set.get_count(), static_cast<int>(model.size())) << "step " << stepno;
    for (size_t i = 0; i < model.size(); ++i)
      ASSERT_EQ(set.get_at(static_cast<int>(i)), model[i]) << "step " << stepno;
  }
}

}  // namespace
