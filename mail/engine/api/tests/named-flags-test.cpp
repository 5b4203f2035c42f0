/*
 * Checks flags whose names ignore case and the sets that hold them, from change reports to text
 * form, equality and hash. Adding or removing a single flag reports only a real change, while the
 * bulk operations report once per call, with an empty list if nothing changed. Reports pass
 * through notify_added() and notify_removed(), whose base versions fire the signals that Recorder
 * stores, so a subclass can step in ahead of the listeners. The well-known email and contact flags
 * are ordinary named flags with fixed names.
 */
#include <gtest/gtest.h>

#include <unordered_set>

#include "common/shared-hash.h"
#include "mail/engine/api/contact-flags.h"
#include "mail/engine/api/email-flags.h"

namespace Mirel {
namespace {

// Records what a set reports.
struct Recorder {
  std::vector<NamedFlags::FlagList> added, removed;
  // The lambdas keep a pointer to this Recorder and the connections are not stored, so it must
  // stay in place and the set must not report changes after it is gone.
  explicit Recorder(NamedFlags& flags) {
    flags.signal_added().connect([this](const NamedFlags::FlagList& l) { added.push_back(l); });
    flags.signal_removed().connect([this](const NamedFlags::FlagList& l) { removed.push_back(l); });
  }
};

// Gives the names in list order and in their stored spelling, so comparisons on the result are
// exact, unlike those between flags.
std::vector<std::string> names(const NamedFlags::FlagList& list) {
  std::vector<std::string> out;
  for (const auto& f : list) out.push_back(f.get_name());
  return out;
}

TEST(NamedFlag, NameIgnoresCaseButKeepsSpelling) {
  NamedFlag a("Unread"), b("UNREAD"), c("Ünread"), d("ÜNREAD");
  EXPECT_EQ(a, b);
  EXPECT_EQ(a.hash(), b.hash());
  EXPECT_EQ(c, d);  // Unicode, not only ASCII
  EXPECT_EQ(c.hash(), d.hash());
  EXPECT_EQ(a.get_name(), "Unread");
  EXPECT_EQ(a.serialize(), "Unread");
  // Bytes off the wire that are not UTF-8 still compare and hash.
  NamedFlag broken(std::string("\xF0", 1));
  // A flag must equal itself even when its name cannot be case-folded as text, and must not match
  // an unrelated one.
  EXPECT_EQ(broken, broken);
  EXPECT_FALSE(broken == a);
}

TEST(NamedFlags, AddAndRemoveReportOnlyChanges) {
  auto flags = EmailFlags::create();
  Recorder rec(*flags);
  flags->add(EmailFlags::get_UNREAD());
  flags->add(NamedFlag("unread"));  // already held: no change, no report
  ASSERT_EQ(rec.added.size(), 1u);
  EXPECT_EQ(names(rec.added[0]), std::vector<std::string>{"UNREAD"});
  EXPECT_EQ(names(flags->get_all()), std::vector<std::string>{"UNREAD"});

  // Removing a flag that is not held gives false and, unlike remove_all(), sends no report.
  EXPECT_FALSE(flags->remove(EmailFlags::get_FLAGGED()));
  EXPECT_TRUE(rec.removed.empty());
  EXPECT_TRUE(flags->remove(NamedFlag("Unread")));
  ASSERT_EQ(rec.removed.size(), 1u);
  EXPECT_EQ(names(rec.removed[0]), std::vector<std::string>{"Unread"});  // the flag given
  EXPECT_EQ(flags->size(), 0u);
}

TEST(NamedFlags, BulkOperationsReportOnceEvenWhenNothingChanged) {
  auto flags = EmailFlags::create_with(EmailFlags::get_UNREAD(), EmailFlags::get_DRAFT());
  auto other = EmailFlags::create_with(NamedFlag("draft"), EmailFlags::get_FLAGGED());
  Recorder rec(*flags);

  // The set holds UNREAD and DRAFT. "draft" matches DRAFT despite its case, so FLAGGED is the only
  // flag reported as added.
  flags->add_all(*other);
  ASSERT_EQ(rec.added.size(), 1u);
  EXPECT_EQ(names(rec.added[0]), std::vector<std::string>{"FLAGGED"});
  flags->add_all(*other);
  ASSERT_EQ(rec.added.size(), 2u);
  EXPECT_TRUE(rec.added[1].empty());

  auto absent = EmailFlags::create_with(NamedFlag("$Label1"));
  EXPECT_FALSE(flags->remove_all(*absent));
  ASSERT_EQ(rec.removed.size(), 1u);
  EXPECT_TRUE(rec.removed[0].empty());
  // The report uses the argument's spelling, "draft", though the set held "DRAFT". UNREAD was not
  // in the argument and stays.
  EXPECT_TRUE(flags->remove_all(*other));
  EXPECT_EQ(names(rec.removed[1]), (std::vector<std::string>{"draft", "FLAGGED"}));
  EXPECT_EQ(names(flags->get_all()), std::vector<std::string>{"UNREAD"});
  // One shared flag is enough: "x" is missing, but "unread" matches.
  EXPECT_TRUE(flags->contains_any(*EmailFlags::create_with(NamedFlag("x"), NamedFlag("unread"))));
  EXPECT_FALSE(flags->contains_any(*other));
}

// A subclass sees every change through the notify operations.
class CountingFlags : public EmailFlags {
 public:
  // These count flags, not reports: one flag and then two make 3 added, while the Recorder sees
  // only 2 reports.
  int added = 0, removed = 0;

 protected:
  void notify_added(const FlagList& l) override {
    added += int(l.size());
    // The base version fires the signal, so leaving out this call would cut off every listener.
    EmailFlags::notify_added(l);
  }
  void notify_removed(const FlagList& l) override {
    removed += int(l.size());
    EmailFlags::notify_removed(l);
  }
};

TEST(NamedFlags, SubclassHooksEveryChange) {
  CountingFlags flags;
  Recorder rec(flags);
  flags.add(NamedFlag("a"));
  flags.add_all(*EmailFlags::create_with(NamedFlag("b"), NamedFlag("c")));
  // Removes the flag added as "a", since names ignore case.
  flags.remove(NamedFlag("A"));
  EXPECT_EQ(flags.added, 3);
  EXPECT_EQ(flags.removed, 1);
  EXPECT_EQ(rec.added.size(), 2u);
}

TEST(NamedFlags, WellKnownEmailFlags) {
  auto flags = EmailFlags::create_with(NamedFlag("unread"), NamedFlag("OUTBOX SENT"));
  EXPECT_TRUE(flags->is_unread());
  EXPECT_FALSE(flags->is_outbox_sent());  // the blanks around the name are part of it
  // The set now holds both spellings, with and without the outer blanks, as two different flags.
  flags->add(EmailFlags::get_OUTBOX_SENT());
  EXPECT_TRUE(flags->is_outbox_sent());
  EXPECT_EQ(EmailFlags::get_OUTBOX_SENT().get_name(), " OUTBOX SENT ");
  EXPECT_EQ(EmailFlags::get_LOAD_REMOTE_IMAGES().get_name(), "LOADREMOTEIMAGES");
  EXPECT_FALSE(flags->is_flagged() || flags->is_draft() || flags->load_remote_images());
  flags->add_all(*EmailFlags::create_with(EmailFlags::get_FLAGGED(), EmailFlags::get_DRAFT(),
                                          EmailFlags::get_LOAD_REMOTE_IMAGES()));
  EXPECT_TRUE(flags->is_flagged() && flags->is_draft() && flags->load_remote_images());
}

TEST(NamedFlags, StringFormEqualityAndHash) {
  EXPECT_EQ(EmailFlags::create()->to_string(), "[]");
  // Each name is followed by a blank, also the last one, which puts a blank before the closing
  // bracket.
  EXPECT_EQ(EmailFlags::create_with(EmailFlags::get_UNREAD())->to_string(), "[UNREAD ]");

  auto a = EmailFlags::create_with(NamedFlag("Seen"), NamedFlag("$Junk"), NamedFlag("b"));
  auto b = EmailFlags::create_with(NamedFlag("B"), NamedFlag("seen"), NamedFlag("$JUNK"));
  EXPECT_TRUE(*a == *b);
  // Equal sets filled in another order hash alike, so they find each other in hash containers.
  EXPECT_EQ(a->hash(), b->hash());
  // The functors hash and compare the sets behind the pointers; with the default ones b would not
  // be found, as it is another object.
  std::unordered_set<std::shared_ptr<NamedFlags>, Halcyra::ValueHash<NamedFlags>,
                     Halcyra::ValueEqual<NamedFlags>>
      set{a};
  EXPECT_EQ(set.count(b), 1u);
  // Every flag on the right is also in a, but a holds one more, so containment in one direction is
  // not equality.
  EXPECT_FALSE(*a == *EmailFlags::create_with(NamedFlag("seen"), NamedFlag("$junk")));
}

TEST(ContactFlags, StoredForm) {
  auto flags = ContactFlags::create();
  EXPECT_EQ(flags->serialize(), "");
  flags->add(ContactFlags::get_ALWAYS_LOAD_REMOTE_IMAGES());
  EXPECT_TRUE(flags->always_load_remote_images());
  EXPECT_EQ(flags->serialize(), "ALWAYSLOADREMOTEIMAGES");
  flags->add(NamedFlag("Other"));
  // In the stored form names are separated by a single blank with none at the end, unlike in
  // to_string().
  EXPECT_EQ(flags->serialize(), "ALWAYSLOADREMOTEIMAGES Other");

  auto back = ContactFlags::deserialize(flags->serialize());
  EXPECT_TRUE(*back == *flags);
  EXPECT_TRUE(back->always_load_remote_images());
  // Empty text gives a set without flags, not one flag with an empty name, so an empty set
  // survives being stored and read back.
  auto empty = ContactFlags::deserialize("");
  EXPECT_EQ(empty->size(), 0u);
  EXPECT_EQ(empty->serialize(), "");
  // Case does not matter when stored text is read back either.
  EXPECT_TRUE(ContactFlags::deserialize("alwaysloadremoteimages")->always_load_remote_images());
  // Each call returns a reference to the same object, so callers may keep it.
  EXPECT_EQ(&ContactFlags::get_ALWAYS_LOAD_REMOTE_IMAGES(), &ContactFlags::get_ALWAYS_LOAD_REMOTE_IMAGES());
}

}  // namespace
}  // namespace Mirel
