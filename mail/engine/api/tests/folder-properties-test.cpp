#include <gtest/gtest.h>

#include "common/connections.h"
#include "mail/engine/api/aggregated-folder-properties.h"
#include "mail/engine/api/tests/object-model-fixtures.h"

namespace Mirel {
namespace {

TEST(FolderProperties, SettersNotifyEveryAssignment) {
  Fixture::Properties p(10, 2);
  EXPECT_EQ(p.get_email_total(), 10);
  EXPECT_TRUE(p.get_is_local_only());
  int total = 0;
  Halcyra::Connections c;
  c += p.signal_email_total_changed().connect([&] { ++total; });
  p.set_email_total(10);
  p.set_email_total(-1);
  EXPECT_EQ(total, 2);
  EXPECT_EQ(p.get_email_total(), -1);
}

TEST(AggregatedFolderProperties, FollowsItsChildren) {
  auto agg = AggregatedFolderProperties::create(false, true);
  EXPECT_EQ(agg->get_has_children(), Trillian::UNKNOWN);
  EXPECT_EQ(agg->get_supports_children(), Trillian::UNKNOWN);
  EXPECT_EQ(agg->get_is_openable(), Trillian::UNKNOWN);
  EXPECT_EQ(agg->get_email_total(), 0);
  EXPECT_FALSE(agg->get_create_never_returns_id());

  auto local = std::make_shared<Fixture::Properties>(100, 7);
  auto remote = std::make_shared<Fixture::Properties>(120, 9);
  int unread_notes = 0;
  Halcyra::Connections c;
  c += agg->signal_email_unread_changed().connect([&] { ++unread_notes; });

  agg->add(local);
  EXPECT_EQ(agg->get_email_unread(), 7);
  EXPECT_EQ(unread_notes, 1) << "taken at once, with its notification";
  EXPECT_EQ(agg->get_has_children(), Trillian::FALSE_);
  EXPECT_EQ(agg->get_is_openable(), Trillian::TRUE_);
  EXPECT_FALSE(agg->get_is_local_only()) << "never follows a child";
  EXPECT_TRUE(agg->get_is_virtual());

  agg->add(remote);
  EXPECT_EQ(agg->get_email_total(), 120);
  local->set_email_total(101);
  EXPECT_EQ(agg->get_email_total(), 101) << "the child that changed last wins";
  local->set_create_never_returns_id(true);
  EXPECT_TRUE(agg->get_create_never_returns_id());

  EXPECT_TRUE(agg->remove(local));
  EXPECT_FALSE(agg->remove(local));
  local->set_email_total(5);
  EXPECT_EQ(agg->get_email_total(), 101);
  remote->set_email_unread(1);
  EXPECT_EQ(agg->get_email_unread(), 1);

  // A child that dies ends its binding; the aggregate goes on.
  remote.reset();
  auto other = std::make_shared<Fixture::Properties>(3, 3);
  EXPECT_FALSE(agg->remove(other));
  agg->add(other);
  EXPECT_EQ(agg->get_email_total(), 3);

  // An aggregate that dies first leaves its children working.
  agg.reset();
  other->set_email_total(4);
  EXPECT_EQ(other->get_email_total(), 4);
}

}  // namespace
}  // namespace Mirel
