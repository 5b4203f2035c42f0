/*
 * Checks how folder counts and flags travel between property objects. A setter fires the changed
 * signal of its property, and a binding made by an aggregate or by mirror_properties() reacts by
 * writing the value into its target. The aggregate copies from the children added to it and does
 * not sum them. Mirroring picks its properties from what list_properties() of both objects has in
 * common, which is why Labelled extends that list.
 */
#include <gtest/gtest.h>

#include <set>
#include <string>

#include "common/connections.h"
#include "common/property.h"
#include "mail/engine/api/aggregated-folder-properties.h"
#include "mail/engine/api/tests/object-model-fixtures.h"
#include "mail/engine/common/object-utils.h"

namespace Mirel {
namespace {

TEST(FolderProperties, SettersNotifyEveryAssignment) {
  Fixture::Properties p(10, 2);
  EXPECT_EQ(p.get_email_total(), 10);
  EXPECT_TRUE(p.get_is_local_only());
  int total = 0;
  Halcyra::Connections c;
  c += p.signal_email_total_changed().connect([&] { ++total; });
  // Assigning the value already held still notifies, so two assignments count as two. A total of
  // -1 is stored as given.
  p.set_email_total(10);
  p.set_email_total(-1);
  EXPECT_EQ(total, 2);
  EXPECT_EQ(p.get_email_total(), -1);
}

TEST(AggregatedFolderProperties, FollowsItsChildren) {
  // The arguments are the local-only and virtual flags. They belong to the aggregate itself, while
  // the rest stays UNKNOWN or 0 until a child supplies it.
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
  // The fixture child reports true for local-only, so a value taken from it would show here.
  EXPECT_FALSE(agg->get_is_local_only()) << "never follows a child";
  EXPECT_TRUE(agg->get_is_virtual());

  // Adding a second child replaces the values instead of adding to them: the total goes from 100
  // to 120, not 220.
  agg->add(remote);
  EXPECT_EQ(agg->get_email_total(), 120);
  local->set_email_total(101);
  EXPECT_EQ(agg->get_email_total(), 101) << "the child that changed last wins";
  local->set_create_never_returns_id(true);
  EXPECT_TRUE(agg->get_create_never_returns_id());

  // The result tells whether the child was bound, so the second call gives false. The aggregate
  // keeps the last value it took, 101, and no longer sees the 5 set below.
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
  // The binding to the dead aggregate must be gone by now, since this setter still fires the
  // child's signal.
  other->set_email_total(4);
  EXPECT_EQ(other->get_email_total(), 4);
}

// Folder properties with a property of their own, which only their own kind shares.
class Labelled : public Fixture::Properties {
 public:
  using Fixture::Properties::Properties;
  std::string get_label() const { return label_.get(); }
  void set_label(std::string label) { label_.set(std::move(label)); }
  sigc::signal<void()>& signal_label_changed() { return label_.signal_changed(); }

  std::vector<const ObjectUtils::PropertySpec*> list_properties() const override {
    // Being static, the property description is built once and shared by every Labelled, so the
    // raw pointer in the returned list stays valid after the call.
    static const ObjectUtils::OwnedPropertySpec<Labelled, std::string> property(
        "label", &Labelled::get_label, &Labelled::set_label, &Labelled::signal_label_changed);
    // Starting from the inherited list keeps the counts and flags bindable next to the label.
    auto all = FolderProperties::list_properties();
    all.push_back(&property);
    return all;
  }

 private:
  Halcyra::Property<std::string> label_;
};

// A set is returned so that the tests do not depend on the order of the bindings.
std::set<std::string> names(const ObjectUtils::BindingList& bindings) {
  std::set<std::string> out;
  for (const auto& binding : bindings) out.insert(binding->get_property().get_name());
  return out;
}

TEST(ObjectUtils, MirroringBindsTheWritablePropertiesACommonClassDeclares) {
  const std::set<std::string> base = {"email-total",       "email-unread", "has-children",
                                      "supports-children", "is-openable",  "create-never-returns-id"};
  Labelled a(10, 1), b(20, 2);
  a.set_label("work");
  // SYNC_CREATE copies the source's values while binding, so b's total goes from 20 to 10 and its
  // label becomes "work" before anything changes.
  auto same = ObjectUtils::mirror_properties(a, b, ObjectUtils::BindingFlags::SYNC_CREATE);
  ASSERT_TRUE(same);
  auto with_label = base;
  with_label.insert("label");
  EXPECT_EQ(names(*same), with_label);
  EXPECT_EQ(b.get_label(), "work");
  EXPECT_EQ(b.get_email_total(), 10);
  a.set_label("home");
  a.set_has_children(Trillian::TRUE_);
  EXPECT_EQ(b.get_label(), "home");
  EXPECT_EQ(b.get_has_children(), Trillian::TRUE_);
  // One way only.
  b.set_email_unread(5);
  EXPECT_EQ(a.get_email_unread(), 1);

  // Sharing only the base class: only its writable properties, and no value before a change without
  // SYNC_CREATE.
  Labelled c(30, 3);
  Fixture::Properties d(40, 4);
  auto shared = ObjectUtils::mirror_properties(c, d, ObjectUtils::BindingFlags::DEFAULT);
  ASSERT_TRUE(shared);
  EXPECT_EQ(names(*shared), base);
  // Without the initial copy d keeps its 40 until c next changes its total, which then brings over
  // 31.
  EXPECT_EQ(d.get_email_total(), 40);
  c.set_email_total(31);
  EXPECT_EQ(d.get_email_total(), 31);

  // Removing the bindings also empties the list passed in. Later changes of a stop at a, so b
  // keeps "home".
  ObjectUtils::unmirror_properties(*same);
  EXPECT_TRUE(same->empty());
  a.set_label("gone");
  EXPECT_EQ(b.get_label(), "home");
}

}  // namespace
}  // namespace Mirel
