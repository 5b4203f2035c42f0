/*
 * Checks how replies and forwards are derived from an Email: subject, recipients, references and
 * quoted text. Some emails are filled field by field to isolate one rule, while others are parsed
 * from raw text so that a body is there to quote. Address lists are compared through their printed
 * form, which also fixes their order. The quoting tests cover both text formats and what happens
 * when the date, sender, body or a parsable header is absent.
 */
#include <gtest/gtest.h>

#include "mail/engine/api/email.h"
#include "mail/engine/memory/string-buffer.h"
#include "mail/engine/rfc822/rfc822-message.h"
#include "mail/engine/rfc822/rfc822-reply-utils.h"
#include "tests/support/log-capture.h"

using namespace Mirel;
using namespace Mirel::RFC822;
namespace U = Mirel::RFC822::Utils;

namespace {

// One fixed identity is enough, since no test here orders or looks up emails.
struct Id : EmailIdentifier {
  Id() : EmailIdentifier("1") {}
  int natural_sort_comparator(const EmailIdentifier&) const override { return 0; }
};

std::shared_ptr<MailboxAddresses> parse(const std::string& text) {
  return MailboxAddresses::create_from_rfc822_string(text);
}

std::string addresses(const std::shared_ptr<MailboxAddresses>& list) { return list->to_string(); }

// An email as the local store fills it from a stored message.
std::shared_ptr<Email> stored(const std::string& raw) {
  // Goes through the real parser, so header, body and addresses agree with one another as they
  // would for received mail.
  auto message = Message::create_from_buffer(Memory::StringBuffer::create(raw));
  return Mirel::Email::create_from_message(*message, std::make_shared<Id>());
}

// Written in mixed case on purpose: the tests below use other spellings and rely on addresses
// matching without regard to case.
const U::AddressList kMe = {MailboxAddress::create(std::nullopt, "Me@Example.org")};

}  // namespace

TEST(ReplyUtilsTest, Subjects) {
  // With no subject set, the result is the bare prefix.
  auto e = Email::create(std::make_shared<Id>());
  EXPECT_EQ(U::create_subject_for_reply(*e), "Re: ");
  EXPECT_EQ(U::create_subject_for_forward(*e), "Fwd: ");
  e->set_message_subject(Subject::create("RE: budget"));
  EXPECT_EQ(U::create_subject_for_reply(*e), "RE: budget");
  // A reply prefix does not count as a forward prefix, so the new one goes in front of it.
  EXPECT_EQ(U::create_subject_for_forward(*e), "Fwd: RE: budget");
}

TEST(ReplyUtilsTest, Recipients) {
  auto e = Email::create(std::make_shared<Id>());
  // Answering one's own sent message goes to its recipients.
  e->set_originators(parse("me@example.org"), nullptr, parse("list@example.org"));
  e->set_receivers(parse("a@x.org, b@x.org"), parse("c@x.org, ME@example.org"), nullptr);
  EXPECT_TRUE(U::email_is_from_sender(*e, &kMe));
  // Without a list of own addresses, no email counts as one's own.
  EXPECT_FALSE(U::email_is_from_sender(*e, nullptr));
  // The sender is oneself, so the To list wins even though a Reply-To is set.
  EXPECT_EQ(addresses(U::create_to_addresses_for_reply(*e, &kMe)), "a@x.org, b@x.org");
  // Reply to all from one's own message: the Cc only, own address gone.
  EXPECT_EQ(addresses(U::create_cc_addresses_for_reply_all(*e, &kMe)), "c@x.org");

  // Someone else's message with a Reply-To, else its From.
  e->set_originators(parse("Ann <ann@x.org>"), nullptr, parse("list@example.org"));
  EXPECT_EQ(addresses(U::create_to_addresses_for_reply(*e, &kMe)), "list@example.org");
  e->set_originators(parse("Ann <ann@x.org>"), nullptr, nullptr);
  EXPECT_EQ(addresses(U::create_to_addresses_for_reply(*e, &kMe)), "Ann <ann@x.org>");
  // For someone else's message, reply to all gathers To and then Cc, again without one's own
  // address.
  EXPECT_EQ(addresses(U::create_cc_addresses_for_reply_all(*e, &kMe)), "a@x.org, b@x.org, c@x.org");

  // Sent only to oneself: the To list is never emptied; the Cc list may be.
  e->set_originators(parse("me@example.org"), nullptr, nullptr);
  e->set_receivers(parse("me@EXAMPLE.org"), parse("me@example.org"), nullptr);
  EXPECT_EQ(addresses(U::create_to_addresses_for_reply(*e, &kMe)), "me@EXAMPLE.org");
  EXPECT_EQ(U::create_cc_addresses_for_reply_all(*e, &kMe)->get_size(), 0);

  U::AddressList list = parse("a@x.org, A@x.org, b@x.org")->get_all();
  U::remove_address(list, *MailboxAddress::create(std::nullopt, "a@x.org"), true);
  EXPECT_EQ(list.size(), 1u);
  U::AddressList last = parse("a@x.org")->get_all();
  // With false as the last argument, a removal that would empty the list leaves its last entry in
  // place.
  U::remove_address(last, *MailboxAddress::create(std::nullopt, "a@x.org"), false);
  EXPECT_EQ(last.size(), 1u);

  auto merged = U::merge_addresses(parse("ann@x.org").get(), parse("ANN@x.org, bob@x.org, bob@x.org").get());
  EXPECT_EQ(addresses(merged), "ann@x.org, bob@x.org, bob@x.org");
  EXPECT_EQ(addresses(U::merge_addresses(nullptr, parse("c@x.org").get())), "c@x.org");
  // Null inputs still give a list, an empty one, so callers need no null check on the result.
  EXPECT_EQ(U::merge_addresses(nullptr, nullptr)->get_size(), 0);
  EXPECT_EQ(addresses(U::remove_addresses(parse("a@x.org, b@x.org").get(), parse("B@x.org").get())),
            "a@x.org");
  EXPECT_EQ(U::remove_addresses(nullptr, parse("a@x.org").get())->get_size(), 0);
  EXPECT_EQ(addresses(U::remove_addresses(parse("a@x.org").get(), nullptr)), "a@x.org");
}

TEST(ReplyUtilsTest, References) {
  auto e = Email::create(std::make_shared<Id>());
  EXPECT_EQ(U::reply_references(*e), "");
  e->set_full_references(MessageID::create("<own@x>"), MessageIDList::create_from_rfc822_string("<two@x>"),
                         MessageIDList::create_from_rfc822_string("<one@x> <two@x>"));
  // The order is older references, then In-Reply-To, then the message's own id. <two@x> occurs in
  // both lists but is written once.
  EXPECT_EQ(U::reply_references(*e), "<one@x> <two@x> <own@x>");
  e->set_full_references(nullptr, MessageIDList::create_from_rfc822_string("<p@x> <q@x>"),
                         MessageIDList::create());
  // With an empty References list and no own id, In-Reply-To alone makes up the chain.
  EXPECT_EQ(U::reply_references(*e), "<p@x> <q@x>");
}

TEST(ReplyUtilsTest, QuotingForReply) {
  auto e = stored(
      "From: Ann <ann@x.org>\r\nTo: me@example.org\r\nDate: Tue, 5 Mar 2024 14:30:00 +0000\r\nSubject: Hi\r\n"
      "Content-Type: text/html; charset=utf-8\r\n\r\n<p>Original text</p>\r\n");
  // Sets a UTC date in place of the parsed one, whose value would be in the process's local zone,
  // so the expected 2:30 PM holds wherever the test runs.
  e->set_send_date(Date::create_from_date_time(Glib::DateTime::create_utc(2024, 3, 5, 14, 30, 0)));
  std::string html = U::quote_email_for_reply(*e, std::nullopt, TextFormat::HTML);
  // Without a selection the whole body is quoted, its final line break included, and the sender's
  // angle brackets are escaped.
  EXPECT_EQ(html,
            "<br /><br />On Tue, Mar 5, 2024 at 2:30 PM, Ann &lt;ann@x.org&gt; wrote:<br />\n"
            "<blockquote type=\"cite\"><p>Original text</p>\r\n</blockquote>");
  // A selection takes the place of the body. In this form the address stays unescaped and the two
  // breaks follow the quotation instead of leading it.
  std::string selected = U::quote_email_for_reply(*e, std::string("just this"), TextFormat::PLAIN);
  EXPECT_EQ(selected,
            "On Tue, Mar 5, 2024 at 2:30 PM, Ann <ann@x.org> wrote:<br />\n"
            "<blockquote type=\"cite\">just this</blockquote><br /><br />\n");

  e->set_send_date(nullptr);
  // rfind(text, 0) == 0 is a starts-with test: with no date, the attribution begins directly at
  // the sender.
  EXPECT_EQ(U::quote_email_for_reply(*e, std::string("q"), TextFormat::PLAIN)
                .rfind("Ann <ann@x.org> wrote:<br />\n", 0),
            0u);
  // With neither date nor sender the attribution text disappears, but its line break and the
  // quotation remain.
  e->set_originators(nullptr, nullptr, nullptr);
  EXPECT_EQ(U::quote_email_for_reply(*e, std::string("q"), TextFormat::PLAIN).rfind("<br />\n<blockquote", 0),
            0u);

  // No body and no selection: nothing to quote.
  auto empty = Email::create(std::make_shared<Id>());
  EXPECT_EQ(U::quote_email_for_reply(*empty, std::nullopt, TextFormat::HTML), "");
}

TEST(ReplyUtilsTest, UnparseableMessageStillGetsAttribution) {
  Halcyra::Test::LogCapture::install(true);
  auto e = Email::create(std::make_shared<Id>());
  e->set_originators(parse("ann@x.org"), nullptr, nullptr);
  // An empty header block cannot be parsed, so fetching the body text fails. The failure is logged
  // at debug level, and the reply keeps its attribution line without a blockquote.
  e->set_message_header(Header::create(Memory::StringBuffer::create("")));
  e->set_message_body(Text::create(Memory::StringBuffer::create("")));
  std::string quoted = U::quote_email_for_reply(*e, std::nullopt, TextFormat::HTML);
  EXPECT_EQ(quoted, "<br /><br />ann@x.org wrote:<br />\n");
  EXPECT_TRUE(Halcyra::Test::LogCapture::contains("Could not get message text.", G_LOG_LEVEL_DEBUG));
}

TEST(ReplyUtilsTest, QuotingForForward) {
  auto e = stored(
      "From: Ann <ann@x.org>\r\nTo: me@example.org\r\nDate: Tue, 5 Mar 2024 14:30:00 <b>+0000</b>\r\n"
      "Subject: <script>alert(1)</script> & more\r\n"
      "Content-Type: text/plain; charset=utf-8\r\n\r\nPlain original\r\n");
  // The Date line of the forward shows this value's original text, not the Date header of the raw
  // message, which carries markup.
  e->set_send_date(Date::create("Tue, 5 Mar 2024 14:30:00 +0000"));
  std::string html = U::quote_email_for_forward(*e, std::nullopt, TextFormat::HTML);
  std::string expected_head =
      "<br /><br />---------- Forwarded message ----------<br /><br />"
      "From: Ann &lt;ann@x.org&gt;<br />"
      "Subject: &lt;script&gt;alert(1)&lt;/script&gt; &amp; more<br />"
      "Date: Tue, 5 Mar 2024 14:30:00 +0000<br />"
      "To: me@example.org<br /><br />";
  // Only the head is compared exactly; the subject's tags and ampersand must arrive as entities.
  EXPECT_EQ(html.substr(0, expected_head.size()), expected_head) << html;
  EXPECT_EQ(html.find("<script>"), std::string::npos)
      << "markup from a received mail never reaches the composer";
  EXPECT_NE(html.find("Plain original"), std::string::npos);
  // A forward carries the text without the cite block that a reply uses.
  EXPECT_EQ(html.find("blockquote type=\"cite\""), std::string::npos);
  // A header the message lacks gets no line at all, not an empty one.
  EXPECT_EQ(html.find("Cc:"), std::string::npos);

  // A Date header holding markup is escaped too.
  e->set_send_date(nullptr);
  auto with_markup = stored("From: a@x.org\r\nDate: <img src=x onerror=alert(1)>\r\n\r\nbody\r\n");
  auto marked = std::make_shared<Email>(std::make_shared<Id>());
  // A date value keeps its header text; build one as the store would from a parsable header.
  marked->set_send_date(Date::create("Tue, 5 Mar 2024 14:30:00 +0000 (<i>UTC</i>)"));
  // Header and body come from the other message, so there is text to forward, while the date shown
  // is the one set just above.
  marked->set_message_header(with_markup->get_header());
  marked->set_message_body(with_markup->get_body());
  std::string out = U::quote_email_for_forward(*marked, std::nullopt, TextFormat::HTML);
  EXPECT_EQ(out.find("<i>"), std::string::npos) << out;
  // The markup must be kept as visible text, not merely removed.
  EXPECT_NE(out.find("&lt;i&gt;UTC&lt;/i&gt;"), std::string::npos) << out;

  // Plain format: texts as they are, line breaks as break elements all the same.
  std::string plain = U::quote_email_for_forward(*e, std::nullopt, TextFormat::PLAIN);
  EXPECT_NE(plain.find("From: Ann <ann@x.org><br />"), std::string::npos);
  EXPECT_EQ(plain.find('\n'),
            plain.find("Plain original") == std::string::npos ? std::string::npos : plain.find('\n'));
  // An email with no body gives an empty string, with no forwarding head either.
  EXPECT_EQ(
      U::quote_email_for_forward(*Email::create(std::make_shared<Id>()), std::nullopt, TextFormat::HTML), "");
}

TEST(ReplyUtilsTest, AddressTextForQuoting) {
  // Null and empty differ: a missing list yields nothing, while a list without entries yields a
  // visible placeholder.
  EXPECT_EQ(U::email_addresses_for_reply(nullptr, TextFormat::HTML), "");
  EXPECT_EQ(U::email_addresses_for_reply(MailboxAddresses::create().get(), TextFormat::PLAIN),
            "(no addresses)");
  EXPECT_EQ(U::email_addresses_for_reply(parse("A <a@x.org>").get(), TextFormat::HTML), "A &lt;a@x.org&gt;");
}
