// Folder properties, email flags and properties, and the local email identifier, as values.
#include <gtest/gtest.h>

#include "mail/engine/api/email.h"
#include "mail/engine/imap/api/imap-email-flags.h"
#include "mail/engine/imap/api/imap-email-properties.h"
#include "mail/engine/imap/api/imap-folder-properties.h"
#include "mail/engine/imap/command/mailbox-specifier.h"
#include "mail/engine/imap/message/imap-db-email-identifier.h"
#include "mail/engine/imap/message/uid-validity.h"
#include "mail/engine/imap/response/capabilities.h"
#include "mail/engine/imap/response/mailbox-attributes.h"
#include "mail/engine/imap/response/status-data.h"

namespace Mirel::Imap {
namespace {

// Shorthand for the attribute text of a LIST answer, names separated by spaces; "" stands for a
// mailbox without attributes.
std::shared_ptr<MailboxAttributes> attrs(const std::string& text) {
  return MailboxAttributes::deserialize(text);
}

// The total can come from selecting the mailbox or from a STATUS. The test walks through which of
// the two wins, and checks that unknown values change nothing.
TEST(ImapFolderProperties, CountsFollowTheirSources) {
  auto props = FolderProperties::create(12, 3, 0, nullptr, nullptr, attrs(""));
  EXPECT_EQ(props->get_select_examine_messages(), 12);
  EXPECT_EQ(props->get_email_total(), 12);
  EXPECT_EQ(props->get_email_unread(), 3);
  // A count that its source has not delivered yet reads -1, which keeps it apart from a real 0.
  EXPECT_EQ(props->get_unseen(), -1);
  EXPECT_EQ(props->get_status_messages(), -1);

  props->set_select_examine_message_count(5);
  // The flag decides whether the total follows: with false the 7 is stored but the total stays at
  // the selected 5, with true it becomes 7.
  props->set_status_message_count(7, false);
  EXPECT_EQ(props->get_status_messages(), 7);
  EXPECT_EQ(props->get_email_total(), 5);  // the selected-mailbox count wins
  props->set_status_message_count(7, true);
  EXPECT_EQ(props->get_email_total(), 7);
  // Counts notifications from here on, so the two calls with -1 must neither store a value nor
  // wake a listener.
  int notified = 0;
  props->signal_notify().connect([&](const char*) { ++notified; });
  props->set_select_examine_message_count(-1);
  props->set_status_unseen(-1);
  EXPECT_EQ(notified, 0);
  // A STATUS always forces its count.
  props->set_select_examine_message_count(5);
  // The total goes from the selected 5 to 9 although no force flag is passed, and unread becomes
  // 2, the last argument.
  props->update_status(
      *StatusData::create(MailboxSpecifier::get_inbox(), 9, 1, UID::create(20), UIDValidity::create(4), 2));
  EXPECT_EQ(props->get_email_total(), 9);
  EXPECT_EQ(props->get_email_unread(), 2);
  EXPECT_EQ(props->get_uid_next()->get_value(), 20);

  EXPECT_FALSE(props->get_create_never_returns_id());
  // Nothing is added to these capabilities, so UIDPLUS is missing and the property turns true.
  auto caps = Capabilities::create(1);
  props->set_from_session_capabilities(*caps);
  EXPECT_TRUE(props->get_create_never_returns_id());
}

// Checks how LIST attributes become three-valued answers. If both child attributes are present,
// \HasNoChildren wins. With none, having children is unknown while supporting them is assumed, and
// only \Noselect makes a folder unopenable.
TEST(ImapFolderProperties, ChildrenAndOpenableFromAttributes) {
  struct Case {
    const char* attrs;
    Trillian has_children, supports_children, openable;
  } cases[] = {
      {"\\HasChildren", Trillian::TRUE_, Trillian::TRUE_, Trillian::TRUE_},
      {"\\HasNoChildren", Trillian::FALSE_, Trillian::FALSE_, Trillian::TRUE_},
      {"\\HasChildren \\HasNoChildren", Trillian::FALSE_, Trillian::FALSE_, Trillian::TRUE_},
      {"\\NoInferiors", Trillian::FALSE_, Trillian::FALSE_, Trillian::TRUE_},
      {"", Trillian::UNKNOWN, Trillian::TRUE_, Trillian::TRUE_},
      {"\\Noselect \\HasChildren", Trillian::TRUE_, Trillian::TRUE_, Trillian::FALSE_},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.attrs);
    auto props = FolderProperties::create(0, 0, 0, nullptr, nullptr, attrs(c.attrs));
    EXPECT_EQ(props->get_has_children(), c.has_children);
    EXPECT_EQ(props->get_supports_children(), c.supports_children);
    EXPECT_EQ(props->get_is_openable(), c.openable);
    // Attributes set later do not alter whether the folder can be opened: the first row stays
    // TRUE_ even after being given \Noselect.
    props->set_attrs(attrs("\\Noselect"));
    EXPECT_EQ(props->get_is_openable(), c.openable);
  }
}

TEST(ImapFolderProperties, ContentsChangeOnlyByValuesBothSidesKnow) {
  // Builds properties as a STATUS would. A uid_next of 0 becomes a null UID, that is, a value this
  // side does not know.
  auto status = [](int messages, int64_t uid_next) {
    return FolderProperties::create_status(
        *StatusData::create(MailboxSpecifier::get_inbox(), messages, 0,
                            uid_next ? UID::create(uid_next) : nullptr, UIDValidity::create(1), 0),
        attrs(""));
  };
  EXPECT_FALSE(status(10, 5)->have_contents_changed(*status(10, 5), "INBOX"));
  // The message count is the same, but UIDNEXT went from 5 to 6. A mailbox that gained one message
  // and lost another looks like this, so it counts as changed.
  EXPECT_TRUE(status(10, 5)->have_contents_changed(*status(10, 6), "INBOX"));
  EXPECT_TRUE(status(10, 5)->have_contents_changed(*status(12, 5), "INBOX"));
  // One side has no UIDNEXT, so only the counts are compared, and 10 equals 10.
  EXPECT_FALSE(status(10, 0)->have_contents_changed(*status(10, 6), "INBOX"));
  // This 10 comes from a selection and the other side's 12 from a STATUS. Counts from different
  // sources are not compared, so no change is reported.
  auto selected = FolderProperties::create(10, 0, 0, nullptr, nullptr, attrs(""));
  EXPECT_FALSE(selected->have_contents_changed(*status(12, 5), "INBOX"));
}

TEST(ImapEmailFlags, EngineAndServerFlagsStayInStep) {
  // The pointer is kept because EmailFlags works on this very set; the test reads the server side
  // through it.
  auto server = MessageFlags::create({MessageFlag::create("\\Answered"), MessageFlag::create("$Label1")});
  auto flags = EmailFlags::create(server);
  EXPECT_TRUE(flags->is_unread());
  EXPECT_FALSE(flags->is_flagged());
  // Unread has no server flag of its own: removing it adds \Seen, and adding it back further down
  // takes \Seen away.
  flags->remove(EmailFlags::get_UNREAD());
  EXPECT_TRUE(server->contains(*MessageFlag::get_SEEN()));
  flags->add(EmailFlags::get_FLAGGED());
  // This flag exists only in the engine, so it must not appear in the server set, as the size of 3
  // below confirms.
  flags->add(EmailFlags::get_OUTBOX_SENT());
  EXPECT_TRUE(server->contains(*MessageFlag::get_FLAGGED()));
  flags->add(EmailFlags::get_UNREAD());
  EXPECT_FALSE(server->contains(*MessageFlag::get_SEEN()));
  EXPECT_EQ(server->get_size(), 3);  // \Answered, $Label1, \Flagged
  // Flag names compare without regard to case.
  EXPECT_TRUE(server->contains(*MessageFlag::create("\\answered")));

  // Qualified, because inside this namespace the plain name means the IMAP class.
  auto plain = Mirel::EmailFlags::create_with(Mirel::EmailFlags::get_FLAGGED());
  auto converted = EmailFlags::from_api_email_flags(plain);
  EXPECT_EQ(converted->get_message_flags()->to_string(), "\\Flagged \\Seen");
  // Flags that are already of the IMAP kind come back as the same object, not as a copy; the
  // comparison is of pointers.
  EXPECT_EQ(EmailFlags::from_api_email_flags(flags), flags);
}

TEST(ImapEmailProperties, DateAndSizeFromTheServer) {
  auto date = InternalDate::decode("17-Jul-1996 02:44:25 -0700");
  auto props = EmailProperties::create(date, RFC822::Size::create(2048));
  // The date prints with its original offset of -0700, not converted to UTC.
  EXPECT_EQ(props->to_string(), "internaldate:17-Jul-1996 02:44:25 -0700/size:2048");
  EXPECT_EQ(props->get_total_bytes(), 2048);
  EXPECT_EQ(props->get_date_received().to_unix(), date->get_as_time_t());
  // Without a date there are no properties: create returns null, so callers have to check.
  EXPECT_FALSE(EmailProperties::create(nullptr, RFC822::Size::create(1)));
}

// The natural order against identifiers of other kinds: a kind derived from the store's compares by
// its UID as the store's own does, any other kind sorts first.
TEST(ImapDBEmailIdentifier, NaturalOrderAgainstOtherKinds) {
  // Has a row id of its own, 7, so a comparison by row instead of by UID would give wrong signs in
  // the table.
  struct Derived : ImapDB::EmailIdentifier {
    explicit Derived(int64_t uid) : ImapDB::EmailIdentifier(7, UID::create(uid)) {}
  };
  // Its own comparator returns 0, so the expected 1 can only come from the store identifier's
  // side.
  struct Other : Mirel::EmailIdentifier {
    Other() : Mirel::EmailIdentifier("other") {}
    int natural_sort_comparator(const Mirel::EmailIdentifier&) const override { return 0; }
  };
  auto five = ImapDB::EmailIdentifier::create(1, UID::create(5));
  struct Case {
    const char* what;
    std::shared_ptr<Mirel::EmailIdentifier> other;
    int sign;
  };
  // The sign is that of UID 5 against the row's identifier. One without a UID sorts after those
  // that have one, hence -1.
  const Case cases[] = {
      {"same kind, higher UID", ImapDB::EmailIdentifier::create(2, UID::create(9)), -1},
      {"same kind, lower UID", ImapDB::EmailIdentifier::create(2, UID::create(3)), 1},
      {"same kind, no UID", ImapDB::EmailIdentifier::create(2, nullptr), -1},
      {"derived kind, higher UID", std::make_shared<Derived>(9), -1},
      {"derived kind, lower UID", std::make_shared<Derived>(3), 1},
      {"derived kind, same UID", std::make_shared<Derived>(5), 0},
      {"other kind", std::make_shared<Other>(), 1},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    const int cmp = five->natural_sort_comparator(*c.other);
    // Reduces the result to -1, 0 or 1, since a comparator promises only a sign: -4 and -1 would
    // both count as -1.
    EXPECT_EQ((cmp > 0) - (cmp < 0), c.sign);
  }
}

// Emails that tie on their dates fall to this order: row 10 after row 9, as the rows were made.
TEST(ImapDBEmailIdentifier, StableOrderFollowsTheRowIds) {
  // The UIDs run against the row ids, 40 for row 9 and 2 for row 10, so an order by UID would fail
  // here.
  auto nine = ImapDB::EmailIdentifier::create(9, UID::create(40));
  auto ten = ImapDB::EmailIdentifier::create(10, UID::create(2));
  EXPECT_LT(nine->stable_sort_comparator(*ten), 0);
  EXPECT_GT(ten->stable_sort_comparator(*nine), 0);
  // The same row ties even though one side has no UID.
  EXPECT_EQ(ten->stable_sort_comparator(*ImapDB::EmailIdentifier::create(10, nullptr)), 0);
  // A missing row id is -1, so such an identifier sorts before any stored one, and two of them tie
  // whatever their UIDs.
  auto rowless = ImapDB::EmailIdentifier::create_no_message_id(UID::create(5));
  EXPECT_LT(rowless->stable_sort_comparator(*nine), 0);
  EXPECT_EQ(rowless->stable_sort_comparator(*ImapDB::EmailIdentifier::create_no_message_id(nullptr)), 0);
}

// Before a row exists only the UID tells identifiers apart, so the natural order has to use it
// even where equal_to sees one identity.
TEST(ImapDBEmailIdentifier, RowlessIdentifiersOrderByUid) {
  auto a = ImapDB::EmailIdentifier::create_no_message_id(UID::create(5));
  auto b = ImapDB::EmailIdentifier::create_no_message_id(UID::create(9));
  EXPECT_EQ(a->to_string(), "[-1/5]");
  EXPECT_EQ(ImapDB::EmailIdentifier::create(42, nullptr)->to_string(), "[42/null]");
  EXPECT_TRUE(a->equal_to(*b));  // no row yet: one identity by row id
  EXPECT_LT(a->natural_sort_comparator(*b), 0);
  EXPECT_GT(b->natural_sort_comparator(*a), 0);
  EXPECT_TRUE(a->has_uid());
  // A UID object holding 0 is not a valid UID, so its mere presence is not enough.
  EXPECT_FALSE(ImapDB::EmailIdentifier::create_no_message_id(UID::create(0))->has_uid());
  // Four identifiers give two UIDs: the second 5 is merged with the first and the one without a
  // UID is skipped.
  auto uids =
      ImapDB::EmailIdentifier::to_uids({a, b, ImapDB::EmailIdentifier::create_no_message_id(UID::create(5)),
                                        ImapDB::EmailIdentifier::create(3, nullptr)});
  EXPECT_EQ(uids.size(), 2u);
  Email ea(a), eb(b), en(ImapDB::EmailIdentifier::create(3, nullptr));
  EXPECT_LT(ImapDB::EmailIdentifier::compare_email_uid_ascending(ea, eb), 0);
  // An email without a UID goes last, and two such emails tie, which keeps the comparison
  // consistent for sorting.
  EXPECT_LT(ImapDB::EmailIdentifier::compare_email_uid_ascending(ea, en), 0);
  EXPECT_EQ(ImapDB::EmailIdentifier::compare_email_uid_ascending(en, en), 0);
}

}  // namespace
}  // namespace Mirel::Imap
