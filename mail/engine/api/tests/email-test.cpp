/*
 * Checks emails, their identifiers, their field masks and the composed emails built for sending.
 * Emails start with only an identifier and are filled group by group; each group that is set adds
 * its bit to the field mask, and the parsed message becomes available once header and body are
 * both there. Small subclasses at the top supply identifiers, properties and attachments with
 * known values. Later tests cover sorting by property and by identifier, then the property names
 * announced when a setter runs.
 */
#include <gtest/gtest.h>

#include "mail/engine/api/composed-email.h"
#include "mail/engine/api/email.h"
#include "mail/engine/api/engine-error.h"
#include "mail/engine/memory/string-buffer.h"
#include "mail/engine/rfc822/rfc822-message.h"
#include "tests/support/log-capture.h"
#include "tests/support/test-env.h"

using namespace Mirel;

namespace {

// Identifiers whose natural order is a number, as the local store's follow their UIDs.
struct NumberId : EmailIdentifier {
  NumberId(int number, std::string unique) : EmailIdentifier(std::move(unique)), number(number) {}
  // Compares instead of subtracting, which could overflow for distant numbers. The cast is to a
  // reference, so an identifier of another type throws std::bad_cast rather than being ordered by
  // chance.
  int natural_sort_comparator(const EmailIdentifier& other) const override {
    auto& o = dynamic_cast<const NumberId&>(other);
    return number < o.number ? -1 : (number > o.number ? 1 : 0);
  }
  int number;
};
struct PlainId : EmailIdentifier {
  // Leaves the natural comparator to the base class, so the tests can reach the base's fallback as
  // well as the stable order on the unique string.
  explicit PlainId(std::string unique) : EmailIdentifier(std::move(unique)) {}
};

struct Properties : EmailProperties {
  Properties(Glib::DateTime received, int64_t size) : EmailProperties(std::move(received), size) {}
  std::string to_string() const override { return "props"; }
};

struct FileAttachment : Attachment {
  // Creating a Gio::File from a path does no I/O, so the named files need not exist. Only the id
  // and path vary; the other values are fixed.
  FileAttachment(std::string id, std::string path)
      : Attachment(std::move(id), Gio::File::create_for_path(path), true,
                   Mime::ContentType::create("text", "plain"), 3,
                   Mime::ContentDisposition::create_simple(Mime::DispositionType::ATTACHMENT), std::nullopt,
                   std::nullopt) {}
};

std::shared_ptr<Email> email(int number, const std::string& unique) {
  return Email::create(std::make_shared<NumberId>(number, unique));
}

// An empty list gives an object without addresses, which is not the same as passing nullptr; the
// originator checks use both.
std::shared_ptr<RFC822::MailboxAddresses> addrs(std::initializer_list<const char*> list) {
  RFC822::MailboxAddresses::List out;
  for (const char* a : list) out.push_back(RFC822::MailboxAddress::create(std::nullopt, a));
  return RFC822::MailboxAddresses::create(std::move(out));
}

// Returns the error's code after checking its kind and text, or -1 if fn didn't throw, so a caller
// that expects a code also fails when no error came.
int engine_error_code(const std::function<void()>& fn) {
  try {
    fn();
  } catch (const Glib::Error& e) {
    EXPECT_TRUE(is_engine_error(e, EngineError::MISSING_FIELDS));
    EXPECT_EQ(e.what(), "Parsed email requires HEADER and BODY");
    return e.code();
  }
  return -1;
}

}  // namespace

TEST(EmailFieldTest, HelpersAndNames) {
  using namespace EmailFieldUtil;
  // The second argument is what is required: fulfills wants all of its bits, so DATE alone fails
  // against DATE | BODY, while fulfills_any is content with one.
  EXPECT_TRUE(fulfills(EmailField::ENVELOPE, EmailField::DATE | EmailField::SUBJECT));
  EXPECT_TRUE(fulfills(EmailField::NONE, EmailField::NONE));
  EXPECT_FALSE(fulfills(EmailField::DATE, EmailField::DATE | EmailField::BODY));
  EXPECT_TRUE(fulfills_any(EmailField::DATE, EmailField::DATE | EmailField::BODY));
  EXPECT_FALSE(is_any_set(EmailField::DATE, EmailField::BODY));
  // ENVELOPE covers the five lowest bits, 31; without DATE, which is 1, 30 remains. Below, 513 is
  // DATE (1) plus FLAGS (512), and 17 is DATE (1) plus SUBJECT (16).
  EXPECT_EQ(clear(EmailField::ENVELOPE, EmailField::DATE), EmailField(30));
  EXPECT_EQ(set(EmailField::DATE, EmailField::FLAGS), EmailField(513));
  EXPECT_EQ(all().size(), 10u);
  EXPECT_EQ(to_list_string(EmailField::NONE), "");
  EXPECT_EQ(to_list_string(EmailField(17)), "MIREL_EMAIL_FIELD_DATE, MIREL_EMAIL_FIELD_SUBJECT");
  EXPECT_EQ(to_list_string(EmailField::ENVELOPE),
            "MIREL_EMAIL_FIELD_DATE, MIREL_EMAIL_FIELD_ORIGINATORS, MIREL_EMAIL_FIELD_RECEIVERS, "
            "MIREL_EMAIL_FIELD_REFERENCES, MIREL_EMAIL_FIELD_SUBJECT");
  EXPECT_EQ(to_string(EmailField::ENVELOPE), "envelope");
}

TEST(EmailTest, GroupsAndMembers) {
  auto e = email(1, "a");
  EXPECT_EQ(e->get_fields(), EmailField::NONE);
  EXPECT_TRUE(e->get_attachments().empty());
  // Without flags the answer is UNKNOWN, not false. Once a flag set is loaded, a flag missing from
  // it counts as a definite FALSE_.
  EXPECT_EQ(e->is_unread(), Trillian::UNKNOWN);
  e->set_flags(EmailFlags::create_with(EmailFlags::get_UNREAD()));
  EXPECT_EQ(e->is_unread(), Trillian::TRUE_);
  EXPECT_EQ(e->is_flagged(), Trillian::FALSE_);
  EXPECT_EQ(e->load_remote_images(), Trillian::FALSE_);
  EXPECT_EQ(e->get_fields(), EmailField::FLAGS);
  // Starts over with an empty mask; otherwise FLAGS would still be set in the exact comparison of
  // fields below.
  e = email(1, "a");

  // The mask records that a group was loaded, not that it has a value: a null date still fulfills
  // DATE.
  e->set_send_date(nullptr);
  EXPECT_FALSE(e->get_date());
  EXPECT_TRUE(EmailFieldUtil::fulfills(e->get_fields(), EmailField::DATE));

  e->set_originators(addrs({"f@x.org"}), addrs({"s@x.org"}), addrs({"r@x.org"}));
  // A call replaces the whole group. The null sender and reply-to clear the earlier ones instead
  // of leaving them in place.
  e->set_originators(addrs({"f2@x.org"}), nullptr, nullptr);
  EXPECT_EQ(e->get_from()->get(0)->get_address(), "f2@x.org");
  EXPECT_FALSE(e->get_sender());
  EXPECT_FALSE(e->get_reply_to());
  EXPECT_EQ(e->get_fields(), EmailField::DATE | EmailField::ORIGINATORS);

  // The primary originator skips an empty From list.
  e->set_originators(addrs({}), addrs({"s@x.org"}), addrs({"r@x.org"}));
  EXPECT_EQ(e->get_primary_originator()->get_address(), "s@x.org");
  // With neither From nor Sender, the choice falls through to Reply-To.
  e->set_originators(nullptr, nullptr, addrs({"r@x.org"}));
  EXPECT_EQ(e->get_primary_originator()->get_address(), "r@x.org");

  EXPECT_FALSE(e->get_ancestors());
  // Ancestors join the email's own id, In-Reply-To and References without duplicates: me, parent,
  // root and parent again make 3. The lookup for "root@x" further down also shows that angle
  // brackets don't count.
  e->set_full_references(RFC822::MessageID::create("<me@x>"),
                         RFC822::MessageIDList::create_from_rfc822_string("<parent@x>"),
                         RFC822::MessageIDList::create_from_rfc822_string("<root@x> <parent@x>"));
  auto ancestors = e->get_ancestors();
  ASSERT_TRUE(ancestors);
  EXPECT_EQ(ancestors->size(), 3u);
  EXPECT_TRUE(ancestors->contains(RFC822::MessageID::create("root@x")));

  EXPECT_EQ(e->get_preview_as_string(), "");
  e->set_message_preview(RFC822::PreviewText::create_from_string("hello"));
  EXPECT_EQ(e->get_preview_as_string(), "hello");

  std::string dir = Halcyra::Test::temp_dir();
  e->add_attachments({std::make_shared<FileAttachment>("1", dir + "/one.txt"),
                      std::make_shared<FileAttachment>("2", dir + "/two.pdf")});
  // Each name is the last part of the path and ends in a newline, the last one included.
  EXPECT_EQ(e->get_searchable_attachment_list(), "one.txt\ntwo.pdf\n");
  // The inner brackets belong to the identifier's own text, "[a]".
  EXPECT_EQ(e->to_string(), "[[a]] ");
}

TEST(EmailTest, ParsedMessageNeedsHeaderAndBody) {
  auto e = email(1, "a");
  e->set_message_header(
      RFC822::Header::create(Memory::StringBuffer::create("From: a@x.org\r\nSubject: one\r\n\r\n")));
  // The header alone isn't enough. Looking up an attachment goes through the parsed message, so it
  // fails with the same error.
  EXPECT_EQ(engine_error_code([&] { e->get_message(); }), 6);
  EXPECT_EQ(engine_error_code([&] { e->get_attachment("1"); }), 6);

  e->set_message_body(RFC822::Text::create(Memory::StringBuffer::create("first body\r\n")));
  auto first = e->get_message();
  // A second call returns the same object, so the message is parsed once and kept.
  EXPECT_EQ(first, e->get_message());
  EXPECT_EQ(first->get_subject()->get_value(), "one");
  EXPECT_EQ(first->get_plain_body(false), "first body\r\n");
  // Replacing the body must drop the kept message; otherwise the next call would still return
  // "first body".
  e->set_message_body(RFC822::Text::create(Memory::StringBuffer::create("second body\r\n")));
  auto second = e->get_message();
  EXPECT_NE(first, second);
  EXPECT_EQ(second->get_plain_body(false), "second body\r\n");
  // Once the message can be parsed, an unknown attachment id gives null, not an error.
  EXPECT_FALSE(e->get_attachment("none"));
}

TEST(EmailTest, Comparators) {
  // Installed before the comparisons, so that the warnings they log can be checked at the end.
  Halcyra::Test::LogCapture::install(true);
  auto now = Glib::DateTime::create_now_utc();
  auto big = email(1, "a"), small = email(2, "b");
  big->set_email_properties(std::make_shared<Properties>(now, 1000));
  // Smaller but received five seconds later, so size and date order the pair in opposite ways and
  // a mix-up of the two would show. The sizes differ by 5 while the expected result is 1: a sign,
  // not a difference.
  small->set_email_properties(std::make_shared<Properties>(now.add_seconds(5), 995));
  EXPECT_EQ(Email::compare_size_ascending(*big, *small), 1);
  EXPECT_EQ(Email::compare_size_descending(*big, *small), -1);
  EXPECT_EQ(Email::compare_recv_date_ascending(*big, *small), -1);

  // Equal values fall back to the identifiers' stable order, reversed when descending.
  auto x = email(1, "x"), y = email(1, "y");
  auto date = RFC822::Date::create("Tue, 5 Mar 2024 14:30:00 +0100");
  x->set_send_date(date);
  y->set_send_date(date);
  EXPECT_LT(Email::compare_sent_date_ascending(*x, *y), 0);
  EXPECT_GT(Email::compare_sent_date_descending(*x, *y), 0);
  x->set_email_properties(std::make_shared<Properties>(now, 10));
  y->set_email_properties(std::make_shared<Properties>(now, 10));
  EXPECT_LT(Email::compare_size_ascending(*x, *y), 0);

  // Sizes far apart compare by value, without an overflowing difference.
  x->set_email_properties(std::make_shared<Properties>(now, INT64_MAX));
  // INT64_MAX minus -2 doesn't fit in 64 bits, so a comparison by subtraction would overflow here.
  y->set_email_properties(std::make_shared<Properties>(now, -2));
  EXPECT_EQ(Email::compare_size_ascending(*x, *y), 1);

  // Has neither date nor properties. Comparing then warns and falls back to the identifiers, which
  // put big first by number (1 before 3) as well as by unique ("a" before "c").
  auto bare = email(3, "c");
  EXPECT_LT(Email::compare_sent_date_ascending(*big, *bare), 0);
  EXPECT_TRUE(Halcyra::Test::LogCapture::contains(
      "Warning: comparing email for sent date but no Date: field loaded", G_LOG_LEVEL_MESSAGE));
  EXPECT_LT(Email::compare_size_ascending(*big, *bare), 0);
  EXPECT_TRUE(Halcyra::Test::LogCapture::contains(
      "Warning: comparing email by size but email properties not loaded"));
}

TEST(EmailIdentifierTest, IdentityAndSorting) {
  PlainId a("42"), b("42"), c("43");
  EXPECT_TRUE(a.equal_to(b));
  EXPECT_EQ(a.hash(), b.hash());
  EXPECT_EQ(a.stable_sort_comparator(b), 0);
  EXPECT_LT(a.stable_sort_comparator(c), 0);
  EXPECT_EQ(a.to_string(), "[42]");
  {
    Halcyra::Test::LogCapture::install(true);
    // The base comparator logs a critical message and calls the two equal, although their uniques
    // differ.
    EXPECT_EQ(a.natural_sort_comparator(c), 0);
    EXPECT_TRUE(
        Halcyra::Test::LogCapture::contains("does not implement abstract method", G_LOG_LEVEL_CRITICAL));
  }

  auto one = std::make_shared<NumberId>(1, "z"), two = std::make_shared<NumberId>(2, "a");
  auto one_again = std::make_shared<NumberId>(1, "z"), one_other = std::make_shared<NumberId>(1, "y");
  // The number decides first and the stable order breaks ties: "y" and "z" share 1 and come before
  // "a" with 2. one_again equals one in both respects, so three of the four remain.
  auto sorted = EmailIdentifier::sort({two, one, one_again, one_other});
  std::vector<std::string> order;
  for (const auto& id : sorted) order.push_back(id->to_string());
  EXPECT_EQ(order, (std::vector<std::string>{"[y]", "[z]", "[a]"}));
  // Compares pointers: the lookup with one_again finds the object that was inserted first.
  EXPECT_EQ(*sorted.find(one_again), one) << "the first of two equal identifiers stays";
  EXPECT_TRUE(EmailIdentifier::sort({}).empty());

  auto e1 = email(5, "e"), e1_again = email(5, "e"), e2 = email(3, "f");
  // Unlike the identifier sort, this keeps equal entries, in the order given: number 3 comes
  // first, then the two emails with 5.
  auto emails = EmailIdentifier::sort_emails({e1, e1_again, e2});
  ASSERT_EQ(emails.size(), 3u) << "a sort never drops an email";
  EXPECT_EQ((std::vector<std::shared_ptr<Email>>(emails.begin(), emails.end())),
            (std::vector<std::shared_ptr<Email>>{e2, e1, e1_again}));

  // Empty input gives a null map, not an empty one, so a caller must check the result before using
  // it.
  EXPECT_FALSE(Email::emails_to_map({}));
  auto map = Email::emails_to_map({e1, e1_again, e2});
  ASSERT_TRUE(map);
  EXPECT_EQ(map->size(), 2u);
  EXPECT_EQ(map->at(e1->get_id()), e1_again) << "the later of two equal identifiers stays";
}

// The stable order reads the numbers in the uniques by value: the store's row 10 comes after its
// row 9, as does the outbox's. Strings that differ only in leading zeros are still two.
TEST(EmailIdentifierTest, StableOrderReadsNumbersByValue) {
  struct Case {
    const char* a;
    const char* b;
    int sign;
  };
  // Digit runs are compared as numbers, so "a9b" precedes "a10a" because 9 < 10, before the last
  // letters matter. "007" and "7" have equal value and are then told apart by their text. The
  // empty string comes first, and a digit sorts before a letter.
  const Case cases[] = {
      {"9", "10", -1},           {"10", "9", 1},          {"23", "23", 0},
      {"Outbox:9", "Outbox:10", -1}, {"Outbox:10", "Outbox:9", 1}, {"a9b", "a10a", -1},
      {"007", "7", -1},          {"7", "007", 1},         {"007", "8", -1},
      {"m00000009", "m00000010", -1}, {"abc", "abd", -1},    {"ab", "abc", -1},
      {"", "0", -1},             {"5", "a", -1},          {"Outbox:1", "9", 1},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(std::string(c.a) + " vs " + c.b);
    PlainId a(c.a), b(c.b);
    // The exact sign is expected, and swapping the sides must negate it, so no pair can claim to
    // be less in both directions.
    EXPECT_EQ(a.stable_sort_comparator(b), c.sign);
    EXPECT_EQ(b.stable_sort_comparator(a), -c.sign);
  }
  // A total order: every triple of the uniques above keeps it transitive.
  std::vector<std::shared_ptr<PlainId>> ids;
  for (const auto& c : cases) {
    ids.push_back(std::make_shared<PlainId>(c.a));
    ids.push_back(std::make_shared<PlainId>(c.b));
  }
  // The 15 rows give 30 identifiers, some of them repeated, and so 27,000 triples. Ordered
  // containers depend on this property: a cycle would make lookups miss entries that are present.
  for (const auto& x : ids)
    for (const auto& y : ids)
      for (const auto& z : ids)
        if (x->stable_sort_comparator(*y) < 0 && y->stable_sort_comparator(*z) < 0) {
          EXPECT_LT(x->stable_sort_comparator(*z), 0) << x->to_string() << y->to_string() << z->to_string();
        }
}

TEST(ComposedEmailTest, MembersAndAttachmentSet) {
  auto composed = ComposedEmail::create(Glib::DateTime::create_now_utc(), addrs({"me@x.org"}));
  EXPECT_FALSE(composed->get_to());
  EXPECT_FALSE(composed->get_cc());
  EXPECT_FALSE(composed->get_bcc());
  EXPECT_FALSE(composed->get_subject());
  EXPECT_FALSE(composed->get_body_text());
  EXPECT_FALSE(composed->get_body_html());
  EXPECT_TRUE(composed->get_attachment_files().empty());
  composed->set_mailer(std::string("x"));
  // Optional text can be taken back: nullopt clears the value set just before.
  composed->set_mailer(std::nullopt);
  EXPECT_FALSE(composed->get_mailer());

  std::string path = Halcyra::Test::temp_dir() + "/a.txt";
  // Inserting through the getter works only because it hands out the email's own set, not a copy.
  // The three file objects are distinct but name one location, since Gio resolves the "/./" in the
  // last, so one entry remains.
  composed->get_attachment_files().insert(Gio::File::create_for_path(path));
  composed->get_attachment_files().insert(Gio::File::create_for_path(path));
  composed->get_attachment_files().insert(Gio::File::create_for_path(Halcyra::Test::temp_dir() + "/./a.txt"));
  EXPECT_EQ(composed->get_attachment_files().size(), 1u);
}

namespace {

// What a record announced, in order.
template <class Record>
std::vector<std::string> notifications(Record& record, const std::function<void()>& change) {
  // The handler holds a reference to this local, and the record outlives the call, so the
  // connection has to be cut before returning.
  std::vector<std::string> heard;
  sigc::connection c = record.signal_notify().connect([&](const std::string& p) { heard.push_back(p); });
  change();
  c.disconnect();
  return heard;
}

using Names = std::vector<std::string>;

}  // namespace

// Each setter announces the members it set, by property name and in the group's order, then the
// field groups; one that stores none announces the same.
TEST(EmailTest, SettersAnnounceTheirProperties) {
  // Made outside the table because the lambdas that use these capture them by reference, so they
  // must live until the loop has run.
  auto header = RFC822::Header::create(Memory::StringBuffer::create("From: a@x.org\r\nSubject: one\r\n\r\n"));
  auto body = RFC822::Text::create(Memory::StringBuffer::create("body\r\n"));
  auto props = std::make_shared<Properties>(Glib::DateTime::create_now_utc(), 10);
  struct Case {
    const char* setter;
    std::function<void(Email&)> call;
    Names expected;
  } cases[] = {
      {"send date", [](Email& e) { e.set_send_date(RFC822::Date::create("Tue, 5 Mar 2024 14:30:00 +0100")); },
       {"date", "fields"}},
      {"no send date", [](Email& e) { e.set_send_date(nullptr); }, {"date", "fields"}},
      {"originators", [](Email& e) { e.set_originators(addrs({"a@x.org"}), nullptr, nullptr); },
       {"from", "sender", "reply-to", "fields"}},
      {"receivers", [](Email& e) { e.set_receivers(addrs({"b@x.org"}), addrs({"c@x.org"}), nullptr); },
       {"to", "cc", "bcc", "fields"}},
      {"references", [](Email& e) { e.set_full_references(RFC822::MessageID::create("<me@x>"), nullptr, nullptr); },
       {"message-id", "in-reply-to", "references", "fields"}},
      {"subject", [](Email& e) { e.set_message_subject(RFC822::Subject::create("hi")); }, {"subject", "fields"}},
      {"header", [&](Email& e) { e.set_message_header(header); }, {"header", "fields"}},
      {"body", [&](Email& e) { e.set_message_body(body); }, {"body", "fields"}},
      {"properties", [&](Email& e) { e.set_email_properties(props); }, {"properties", "fields"}},
      {"preview", [](Email& e) { e.set_message_preview(RFC822::PreviewText::create(Memory::StringBuffer::create("p"))); },
       {"preview", "fields"}},
      {"flags", [](Email& e) { e.set_flags(std::make_shared<EmailFlags>()); }, {"email-flags", "fields"}},
      {"attachment", [](Email& e) { e.add_attachment(std::make_shared<FileAttachment>("1", "/tmp/a")); }, {}},
  };
  auto e = email(1, "a");
  // All rows act on the same email in table order, so the mask grows from row to row. Null members
  // are announced like the others, while adding an attachment announces nothing.
  for (const auto& c : cases) EXPECT_EQ(notifications(*e, [&] { c.call(*e); }), c.expected) << c.setter;
  // Together the rows touch all ten groups, and those given null parts count as loaded too.
  EXPECT_EQ(e->get_fields(), EmailField::ALL);

  // Whoever hears "body" already gets the message of the new body.
  auto first = e->get_message();
  std::string seen;
  sigc::connection c = e->signal_notify().connect([&](const std::string& p) {
    if (p == "body") seen = e->get_message()->get_plain_body(false);
  });
  // The kept message has to be discarded before "body" is announced, because the handler asks for
  // the message while this call is still running.
  e->set_message_body(RFC822::Text::create(Memory::StringBuffer::create("second\r\n")));
  c.disconnect();
  EXPECT_EQ(seen, "second\r\n");
}

TEST(EmailTest, PropertiesAndComposedEmailsAnnounceTheirProperties) {
  Properties props(Glib::DateTime::create_now_utc(), 10);
  // Unlike an email, properties have no field mask, so a change announces one name and no "fields"
  // after it.
  EXPECT_EQ(notifications(props, [&] { props.set_date_received(Glib::DateTime::create_now_utc()); }),
            Names{"date-received"});
  EXPECT_EQ(notifications(props, [&] { props.set_total_bytes(20); }), Names{"total-bytes"});
  EXPECT_EQ(props.get_total_bytes(), 20);

  auto composed = ComposedEmail::create(Glib::DateTime::create_now_utc(), addrs({"me@x.org"}));
  struct Case {
    std::function<void(ComposedEmail&)> call;
    const char* expected;
  } cases[] = {
      {[](ComposedEmail& m) { m.set_date(Glib::DateTime::create_now_utc()); }, "date"},
      {[](ComposedEmail& m) { m.set_sender(RFC822::MailboxAddress::create(std::nullopt, "s@x.org")); }, "sender"},
      {[](ComposedEmail& m) { m.set_from(addrs({"f@x.org"})); }, "from"},
      {[](ComposedEmail& m) { m.set_to(addrs({"t@x.org"})); }, "to"},
      {[](ComposedEmail& m) { m.set_cc(nullptr); }, "cc"},
      {[](ComposedEmail& m) { m.set_bcc(addrs({"b@x.org"})); }, "bcc"},
      {[](ComposedEmail& m) { m.set_reply_to(addrs({"r@x.org"})); }, "reply-to"},
      {[](ComposedEmail& m) { m.set_in_reply_to(std::string("<p@x>")); }, "in-reply-to"},
      {[](ComposedEmail& m) { m.set_reply_to_email(email(2, "b")); }, "reply-to-email"},
      {[](ComposedEmail& m) { m.set_references(std::string("<p@x>")); }, "references"},
      {[](ComposedEmail& m) { m.set_subject(std::string("s")); }, "subject"},
      {[](ComposedEmail& m) { m.set_body_text(std::string("t")); }, "body-text"},
      {[](ComposedEmail& m) { m.set_body_html(std::nullopt); }, "body-html"},
      {[](ComposedEmail& m) { m.set_mailer(std::string("x")); }, "mailer"},
  };
  // Each setter announces exactly its own name. cc and body-html were never set, so the rows
  // passing null and nullopt show that storing nothing over nothing is announced as well.
  for (const auto& c : cases) EXPECT_EQ(notifications(*composed, [&] { c.call(*composed); }), Names{c.expected});
}
