// Parsing a small corpus of real-world shaped messages: bodies, previews, attachments,
// Content-IDs, attached messages and search text.
#include <glibmm/fileutils.h>
#include <gtest/gtest.h>

#include <algorithm>

#include "mail/engine/api/email.h"
#include "mail/engine/memory/string-buffer.h"
#include "mail/engine/rfc822/rfc822-message.h"
#include "mail/engine/rfc822/rfc822-utils.h"
#include "mail/engine/rfc822/tests/nested-messages.h"
#include "tests/support/log-capture.h"

using namespace Mirel;
using namespace Mirel::RFC822;

namespace {

// Takes the bare name of a corpus message, without directory or extension. A missing file makes
// Glib::file_get_contents throw Glib::FileError, so a mistyped name fails the test before anything
// is parsed.
std::string corpus_text(const std::string& name) {
  return Glib::file_get_contents(std::string(RFC822_TEST_DATA) + "/corpus/" + name + ".eml");
}

std::shared_ptr<Message> corpus(const std::string& name) {
  return Message::create_from_buffer(Memory::StringBuffer::create(corpus_text(name)));
}

// Gives one "filename mimetype" string per attachment, in the order get_attachments returns them.
// The tests compare whole vectors, so a change in that order fails them just as a missing part
// does.
std::vector<std::string> attachment_names(const Message& message, Mime::DispositionType type) {
  std::vector<std::string> names;
  for (const auto& part : message.get_attachments(type)) {
    // GMime returns a newly allocated string here that the caller has to free, hence the wrapper
    // around the call.
    auto mime = Mime::take_string(
        g_mime_content_type_get_mime_type(g_mime_object_get_content_type(GMIME_OBJECT(part.get()))));
    names.push_back(Utils::get_clean_attachment_filename(part.get()) + " " + mime);
  }
  return names;
}

// Runs the callable and returns the code of the Glib::Error it throws, or -1 when it returns
// normally, so a call that wrongly succeeds shows up as a mismatch in the caller's EXPECT_EQ. An
// error from another domain is recorded as a failure, but its code is still returned. Exceptions
// of other types pass through.
int error_code(const std::function<void()>& fn) {
  try {
    fn();
  } catch (const Glib::Error& e) {
    EXPECT_TRUE(error_domain().matches(e)) << e.what();
    return e.code();
  }
  return -1;
}

// A minimal concrete identifier for building Email records in these tests. Its natural order
// simply defers to the stable one.
struct TestId : EmailIdentifier {
  explicit TestId(std::string unique) : EmailIdentifier(std::move(unique)) {}
  int natural_sort_comparator(const EmailIdentifier& other) const override {
    return stable_sort_comparator(other);
  }
};

}  // namespace

TEST(MessageContentTest, NestedMultipartsWithInlineImage) {
  auto message = corpus("nested");
  // The decoded value joins two encoded words in different charsets with the bare "und" between
  // them, while get_original keeps the header as it was sent. In the second word =FC and =DF are
  // the ISO-8859-1 bytes for ü and ß.
  EXPECT_EQ(message->get_subject()->get_value(), "Quartalszahlen und Grüße");
  EXPECT_EQ(message->get_subject()->get_original(),
            "=?UTF-8?B?UXVhcnRhbHN6YWhsZW4=?= und =?ISO-8859-1?Q?Gr=FC=DFe?=");
  EXPECT_EQ(message->get_sender()->get_name().value_or(""), "Ann Müller");
  // A group's members count as recipients.
  EXPECT_EQ(message->get_to()->to_string(), "bob@example.net, carol@example.net, dave@example.net");
  // The comma is part of the display name. Splitting the header at each comma without minding
  // quotes would make two entries of this one.
  EXPECT_EQ(message->get_cc()->get(0)->get_name().value_or(""), "Doe, Eve");
  EXPECT_EQ(message->get_references()->to_rfc822_string(), "<root.1@example.org> <prev.1@example.org>");
  EXPECT_EQ(message->get_mailer().value_or(""), "Example Mailer 3.1");
  // Compares the absolute instant, so the result does not depend on the time zone of the machine
  // running the test.
  EXPECT_EQ(message->get_date()->get_as_time_t(), 1709645400);

  std::string plain = message->get_plain_body(false);
  EXPECT_NE(plain.find("die Zahlen für das Quartal sind da."), std::string::npos);
  std::string as_html = message->get_plain_body(true);
  // rfind with position 0 can only match at the very start, which makes this a starts-with check.
  // The same idiom is used for the previews below.
  EXPECT_EQ(as_html.rfind("<div class=\"plaintext\" style=\"white-space: pre-wrap;\">", 0), 0u);
  // The quote marker becomes a blockquote, but the space that followed it stays, and the line
  // break ends up inside the closing tag.
  EXPECT_NE(as_html.find("<blockquote> Zitat aus der letzten Mail\n</blockquote>"), std::string::npos)
      << as_html;

  // The replacer sees the inline image with its cleaned name, Content-ID and decoded bytes.
  std::vector<std::string> seen;
  // The callback returns the HTML to put in place of a part it is offered. It records its
  // arguments in seen, so the test can check both what was passed and how often it was called.
  std::string html =
      message->get_html_body([&](const std::string& name, const auto& type, const auto& disposition,
                                 const auto& cid, const auto& content) -> std::optional<std::string> {
        seen.push_back(name + " " + type->get_mime_type() + " " +
                       Mime::DispositionTypeUtil::to_string(disposition->get_disposition_type()) + " " +
                       cid.value_or("-") + " " + std::to_string(content->get_size()));
        return "<img src=\"data:\">";
      });
  // Exactly one entry also shows that the attached PDF is not offered to the replacer.
  EXPECT_EQ(seen, std::vector<std::string>{"chart.png image/png inline chart.1@example.org 72"});
  // The replacement lands at the image part's own place in the sequence of parts, here after the
  // closing tag of the HTML part, and not where the markup refers to the image.
  EXPECT_NE(html.find("</html><img src=\"data:\">"), std::string::npos);
  // get_body(true) prefers the HTML body. get_body(false) prefers the plain one, but returns it
  // converted to HTML, so it equals as_html and not plain.
  EXPECT_EQ(message->get_body(true), message->get_html_body());
  EXPECT_EQ(message->get_body(false), as_html);

  // UNSPECIFIED works as "no filter" and lists both parts. INLINE and ATTACHMENT then split the
  // same list between them.
  EXPECT_EQ(attachment_names(*message, Mime::DispositionType::UNSPECIFIED),
            (std::vector<std::string>{"chart.png image/png", "Bericht Q1.pdf application/pdf"}));
  EXPECT_EQ(attachment_names(*message, Mime::DispositionType::INLINE),
            std::vector<std::string>{"chart.png image/png"});
  EXPECT_EQ(attachment_names(*message, Mime::DispositionType::ATTACHMENT),
            std::vector<std::string>{"Bericht Q1.pdf application/pdf"});

  auto image = message->get_content_by_mime_id("chart.1@example.org");
  EXPECT_EQ(image->get_size(), 72u);
  // A PNG file starts with a non-ASCII byte followed by the letters PNG, so finding them at offset
  // 1 shows that the transfer encoding has been undone.
  EXPECT_EQ(image->to_string().substr(1, 3), "PNG");
  // One trailing dot is dropped per level of the walk.
  EXPECT_EQ(message->get_content_by_mime_id("chart.1@example.org..")->get_size(), 72u);
  EXPECT_EQ(message->get_content_filename_by_mime_id("chart.1@example.org").value_or(""), "chart.png");
  // Written out by hand because the message text is checked as well as the code. ADD_FAILURE
  // covers the case where nothing is thrown.
  try {
    message->get_content_by_mime_id("missing@example.org");
    ADD_FAILURE();
  } catch (const Glib::Error& e) {
    EXPECT_EQ(e.code(), int(ErrorCode::NOT_FOUND));
    EXPECT_EQ(e.what(), "Could not find a MIME part with Content-ID missing@example.org");
  }

  EXPECT_EQ(message->get_preview().rfind("Hallo zusammen,", 0), 0u);
  auto search = message->get_searchable_body();
  ASSERT_TRUE(search);
  EXPECT_NE(search->find("die Zahlen für das Quartal sind da."), std::string::npos);
  // The search text must carry the words of the body without any of its markup.
  EXPECT_EQ(search->find("<p>"), std::string::npos);
  // To comes before Cc. The name "Doe, Eve" appears without quotes, so this string is for matching
  // text and cannot be split back into addresses at its commas.
  EXPECT_EQ(message->get_searchable_recipients().value_or(""),
            "bob@example.net, carol@example.net, dave@example.net, Doe, Eve <eve@example.net>");
}

TEST(MessageContentTest, EncodedWordsAndBrokenCharsets) {
  auto message = corpus("rfc2047");
  EXPECT_EQ(message->get_subject()->get_value(), "Café au lait and naïves, café crème");
  EXPECT_EQ(message->get_sender()->get_full_address(), "Jose Pérez <jose@example.es>");
  EXPECT_EQ(message->get_to()->get(0)->get_name().value_or(""), "山田");
  EXPECT_EQ(message->get_plain_body(false), "Un café au lait, s'il vous plaît.\n");

  auto broken = corpus("broken-charset");
  // An ends-with check: "broken" is 6 bytes long, so its first occurrence must start at size - 6.
  // What the undecodable bytes before it turn into is left open, except that the next line
  // requires valid UTF-8.
  EXPECT_EQ(broken->get_subject()->get_value().find("broken"), broken->get_subject()->get_value().size() - 6);
  EXPECT_TRUE(g_utf8_validate(broken->get_subject()->get_value().c_str(), -1, nullptr));
  Halcyra::Test::LogCapture::install(true);
  EXPECT_FALSE(broken->get_date()) << "an unparseable Date leaves no date, and the message stands";
  // An unknown charset is read as UTF-8; a declared windows-1252 gives its typographic quotes.
  std::string plain = broken->get_plain_body(false);
  EXPECT_NE(plain.find("Grüße from an unknown charset."), std::string::npos);
  EXPECT_NE(plain.find("He said “hello” – and left."), std::string::npos);
  EXPECT_TRUE(g_utf8_validate(broken->get_preview().c_str(), -1, nullptr));
}

TEST(MessageContentTest, AttachedMessages) {
  auto message = corpus("attached");
  // There is no line break at the end, because in MIME the one before a boundary belongs to the
  // boundary.
  EXPECT_EQ(message->get_plain_body(false), "See the attached message.");
  // The first attached message does have an HTML body, as checked further down. The outer message
  // still reports NOT_FOUND, since the search for a body does not go into attached messages.
  EXPECT_EQ(error_code([&] { message->get_html_body(); }), int(ErrorCode::NOT_FOUND));
  EXPECT_EQ(attachment_names(*message, Mime::DispositionType::UNSPECIFIED),
            (std::vector<std::string>{"Travel plans.eml message/rfc822", "flight.ics text/calendar",
                                      "(no subject).eml message/rfc822"}));

  // The message/rfc822 part carries the attached message written out whole.
  auto parts = message->get_attachments(Mime::DispositionType::ATTACHMENT);
  // Has to be an ASSERT, since parts[0] is dereferenced below.
  ASSERT_FALSE(parts.empty());
  auto mem = Mime::adopt(g_mime_stream_mem_new());
  g_mime_data_wrapper_write_to_stream(g_mime_part_get_content(parts[0].get()), mem.get());
  // The byte array belongs to the memory stream, so it is valid only while mem lives. It is not
  // NUL-terminated, so the copy below passes its length.
  GByteArray* written = g_mime_stream_mem_get_byte_array(GMIME_STREAM_MEM(mem.get()));
  std::string eml(reinterpret_cast<const char*>(written->data), written->len);
  EXPECT_NE(eml.find("Subject: Travel plans"), std::string::npos);
  EXPECT_NE(eml.find("Flight leaves at nine."), std::string::npos);

  auto subs = message->get_sub_messages();
  ASSERT_EQ(subs.size(), 2u);
  EXPECT_EQ(subs[0]->get_subject()->get_value(), "Travel plans");
  EXPECT_EQ(subs[0]->get_html_body(), "<p>Flight leaves at <b>nine</b>. Bring the tickets.</p>");
  EXPECT_EQ(subs[0]->get_cc()->get(0)->get_address(), "dave@example.com");
  EXPECT_FALSE(subs[1]->get_subject());

  // The attached message's subject, From and recipients each on a line of their own.
  std::string search = message->get_searchable_body().value_or("");
  EXPECT_NE(search.find("See the attached message.\nTravel plans\nCarol <carol@example.com>\n"
                        "bob@example.net, dave@example.com\n"),
            std::string::npos)
      << search;
  EXPECT_NE(search.find("An attached message without a subject."), std::string::npos);
  // With false the text of attached messages is left out and only the outer body remains.
  EXPECT_EQ(message->get_searchable_body(false).value_or(""), "See the attached message.");
}

// Each attached message is written out once, at the outermost level; the parts of the levels inside
// it are listed beside it, so what the list holds stays near the message's own size.
TEST(MessageContentTest, NestedAttachedMessagesAreWrittenOutOnce) {
  const std::string raw = RFC822::Test::nested_messages(200, 1000);
  auto message = Message::create_from_buffer(Memory::StringBuffer::create(raw));
  auto names = attachment_names(*message, Mime::DispositionType::UNSPECIFIED);
  // The 201 entries are note-0 to note-199, which makes 200, plus the single message written out.
  ASSERT_EQ(names.size(), 201u);
  EXPECT_EQ(names[0], "note-0.txt application/octet-stream");
  EXPECT_EQ(names[1], "level 1.eml message/rfc822");
  EXPECT_EQ(names[2], "note-1.txt application/octet-stream");
  EXPECT_EQ(names.back(), "note-199.txt application/octet-stream");
  EXPECT_EQ(std::count_if(names.begin(), names.end(),
                          [](const std::string& n) { return n.find("message/rfc822") != std::string::npos; }),
            1);

  size_t listed = 0;
  for (const auto& part : message->get_attachments(Mime::DispositionType::UNSPECIFIED)) {
    auto mem = Mime::adopt(g_mime_stream_mem_new());
    g_mime_data_wrapper_write_to_stream(g_mime_part_get_content(part.get()), mem.get());
    listed += g_mime_stream_mem_get_byte_array(GMIME_STREAM_MEM(mem.get()))->len;
  }
  // The one written message and the notes together can each take up about the input's size, hence
  // the factor of 2. If every level were written out again, level k of 200 would add about (200 -
  // k) / 200 of the input, roughly a hundred times its size in all.
  EXPECT_LE(listed, 2 * raw.size());
  // Only the directly attached message is returned. Deeper ones are reached through it.
  EXPECT_EQ(message->get_sub_messages().size(), 1u);
}

TEST(MessageContentTest, FlowedBodies) {
  auto message = corpus("flowed");
  std::string html = message->get_plain_body(true);
  // The two quote levels nest and close one at a time as the depth falls from 2 to 1 to 0. The
  // signature separator "-- " ends in a space, which in flowed text would normally join it to the
  // next line, but it is exempt from that and keeps its break before "Dave".
  EXPECT_EQ(html,
            "<div class=\"plaintext\" style=\"white-space: pre-wrap;\">On Wednesday Ann wrote:\n"
            "<blockquote><blockquote>Shall we meet at the usual place?\n"
            "</blockquote>Yes, the one near the station.\n"
            "</blockquote>\n"
            "Sounds good, see you there at noon.\n"
            "<div>-- \n</div>Dave</div>")
      << html;
  std::string text = message->get_plain_body(false);
  // Without the HTML conversion the quote markers and the CRLF line breaks stay as they were
  // received.
  EXPECT_NE(text.find(">>Shall we meet at the usual place?\r\n>Yes"), std::string::npos) << text;
}

TEST(MessageContentTest, HtmlAroundInlineImageAndTextAttachment) {
  auto message = corpus("inline-split");
  // Without a replacer the image adds nothing, and the HTML parts on either side of it are simply
  // joined.
  EXPECT_EQ(message->get_html_body(), "<p>Before the photo.</p><p>After the photo.</p>");
  auto replacer = [](const std::string& name, const auto&, const auto&, const auto& cid, const auto&) {
    return std::optional<std::string>("[" + name + " " + cid.value_or("") + "]");
  };
  EXPECT_EQ(message->get_html_body(replacer),
            "<p>Before the photo.</p>[photo.png photo@example.org]<p>After the photo.</p>");
  // The text/plain part is an attachment, never the body.
  EXPECT_EQ(error_code([&] { message->get_plain_body(false); }), int(ErrorCode::NOT_FOUND));
  // With no plain body to be found, get_body(false) falls back to the HTML one instead of
  // throwing.
  EXPECT_EQ(message->get_body(false), message->get_html_body());
  // The preview falls back to the HTML as well, with its tags removed. Nothing is put in their
  // place, so the two paragraphs meet without a space.
  EXPECT_EQ(message->get_preview(), "Before the photo.After the photo.");
  EXPECT_EQ(attachment_names(*message, Mime::DispositionType::UNSPECIFIED),
            (std::vector<std::string>{"photo.png image/png", "notes.txt text/plain"}));
}

TEST(MessageContentTest, NoTextParts) {
  auto message = Message::create_from_buffer(
      Memory::StringBuffer::create("From: a@x.org\r\nContent-Type: image/png\r\nContent-Transfer-Encoding: "
                                   "base64\r\n\r\niVBORw0KGgo=\r\n"));
  Halcyra::Test::LogCapture::install(true);
  EXPECT_EQ(error_code([&] { message->get_body(true); }), int(ErrorCode::NOT_FOUND));
  // No ADD_FAILURE is needed here, since the check above already fails if nothing is thrown. HTML
  // is tried first and plain text second, which is why the error names text/plain.
  try {
    message->get_body(true);
  } catch (const Glib::Error& e) {
    EXPECT_EQ(e.what(), "Could not find any \"text/plain\" parts") << "the second attempt's error";
  }
  // A message without text gives an empty preview, whereas the search text and the recipient lists
  // are absent altogether.
  EXPECT_EQ(message->get_preview(), "");
  EXPECT_FALSE(message->get_searchable_body());
  EXPECT_FALSE(message->get_recipients());
  EXPECT_FALSE(message->get_searchable_recipients());
}

TEST(MessageContentTest, PreviewIsBoundedAndTrimmed) {
  // Nine bytes of leading white space, then 100 characters of two bytes each.
  std::string body = "   \r\n\r\n  ";
  for (int i = 0; i < 100; i++) body += "ä";
  auto message = Message::create_from_buffer(Memory::StringBuffer::create(
      "From: a@x.org\r\nContent-Type: text/plain; charset=utf-8\r\n\r\n" + body + "\r\n"));
  std::string preview = message->get_preview();
  // The limit counts bytes: 128 of them hold 64 of the two-byte characters. It must apply to the
  // trimmed text, as cutting at 128 first and trimming the nine bytes afterwards would leave at
  // most 119.
  EXPECT_EQ(preview.size(), 128u);
  EXPECT_EQ(preview.rfind("ää", 0), 0u);
  EXPECT_TRUE(g_utf8_validate(preview.c_str(), -1, nullptr));
}

TEST(MessageContentTest, UnparseableInputAndEmailRecord) {
  // An empty buffer makes create_from_buffer throw INVALID; it does not return a null message.
  EXPECT_EQ(error_code([] { Message::create_from_buffer(Memory::StringBuffer::create("")); }),
            int(ErrorCode::INVALID));

  std::string raw = corpus_text("nested");
  auto message = Message::create_from_buffer(Memory::StringBuffer::create(raw));
  auto email = Mirel::Email::create_from_message(*message, std::make_shared<TestId>("42"));
  ASSERT_TRUE(email);
  EXPECT_EQ(email->get_fields(),
            EmailField::ENVELOPE | EmailField::HEADER | EmailField::BODY | EmailField::PREVIEW);
  EXPECT_FALSE(email->get_message_id()) << "the message keeps no Message-ID";
  EXPECT_EQ(email->get_sender()->get(0)->get_address(), "ann@example.org");
  // The header block itself is kept whole, so the Message-ID can still be read from the record's
  // header.
  EXPECT_EQ(email->get_header()->get_header("Message-ID").value_or(""), "<nested.1@example.org>");
  // The body is a view of the parsed bytes from just after the blank line.
  std::string body = email->get_body()->get_buffer()->to_string();
  // The 4 skips the blank line's "\\r\\n\\r\\n". The corpus file must therefore keep its CRLF line
  // endings: with none to find, npos + 4 wraps round to 3 and the comparison is made against the
  // wrong text.
  EXPECT_EQ(body, raw.substr(raw.find("\r\n\r\n") + 4));
  EXPECT_EQ(email->get_preview_as_string(), message->get_preview());
  // The record parses back into the same content.
  EXPECT_EQ(email->get_message()->get_plain_body(false), message->get_plain_body(false));
}

TEST(MessageContentTest, HeaderValuesOfParsedMessage) {
  Halcyra::Test::LogCapture::install(true);
  auto message = Message::create_from_buffer(Memory::StringBuffer::create(
      "From: Ann <ann@x.org>, bob@x.org\r\nSender: ignored@x.org\r\nTo: undisclosed-recipients:;\r\n"
      "Bcc: hidden@x.org\r\nReply-To: \r\nIn-Reply-To: <p@x>\r\nSubject: \r\nX-Mailer: \r\n"
      "Date: Tue, 5 Mar 2024 14:30:00 +0100\r\n\r\nbody\r\n"));
  EXPECT_EQ(message->get_from()->get_size(), 2);
  // The sender is the first From address, even though a Sender header with another address is
  // present.
  EXPECT_EQ(message->get_sender()->get_address(), "ann@x.org");
  EXPECT_FALSE(message->get_to()) << "an empty group gives no list";
  EXPECT_EQ(message->get_bcc()->get(0)->get_address(), "hidden@x.org");
  // Reply-To, Subject and X-Mailer are present but empty, and count the same as missing headers.
  EXPECT_FALSE(message->get_reply_to());
  EXPECT_FALSE(message->get_subject());
  EXPECT_FALSE(message->get_mailer());
  EXPECT_EQ(message->get_in_reply_to()->to_rfc822_string(), "<p@x>");
  // To holds an empty group and there is no Cc, so the single recipient is the Bcc address.
  EXPECT_EQ(message->get_recipients()->size(), 1u);

  // A message found inside another is wrapped as it is, without a body buffer of its own.
  auto outer = corpus("attached");
  auto inner = outer->get_sub_messages().at(0);
  EXPECT_EQ(inner->get_from()->get(0)->get_address(), "carol@example.com");
  // Without a body buffer no record can be made, and the result is null instead of a partly filled
  // one.
  EXPECT_FALSE(Mirel::Email::create_from_message(*inner, std::make_shared<TestId>("1")));
}

TEST(MessageContentTest, EmailRecordsParseBackTheSame) {
  Halcyra::Test::LogCapture::install(true);
  for (const char* name : {"nested", "rfc2047", "broken-charset", "attached", "flowed", "inline-split"}) {
    SCOPED_TRACE(name);
    auto message = corpus(name);
    // Takes each message through the record's separate header and body and parses them again, so
    // anything lost or doubled at the seam shows up in the comparisons below.
    auto again = Mirel::Email::create_from_message(*message, std::make_shared<TestId>(name))->get_message();
    EXPECT_EQ(again->get_preview(), message->get_preview());
    EXPECT_EQ(again->get_searchable_body(), message->get_searchable_body());
    EXPECT_EQ(again->get_attachments(Mime::DispositionType::UNSPECIFIED).size(),
              message->get_attachments(Mime::DispositionType::UNSPECIFIED).size());
    // The guards avoid dereferencing an absent subject. They also make an absent subject and an
    // empty one compare as equal.
    EXPECT_EQ(again->get_subject() ? again->get_subject()->get_value() : "",
              message->get_subject() ? message->get_subject()->get_value() : "");
  }
}

// A message that is all header: nothing of it is body, and the record parses back with each address
// once, also when the last line has no line break.
TEST(MessageContentTest, HeaderBlockWithoutBlankLineHasAnEmptyBody) {
  // The inputs cover a header block ending in CRLF, one whose last line has no break at all, and
  // one with bare LF breaks.
  for (const std::string raw : {"From: a@x.org\r\nTo: b@x.org\r\nSubject: s\r\n",
                                "From: a@x.org\r\nTo: b@x.org", "From: a@x.org\nTo: b@x.org\n"}) {
    SCOPED_TRACE(raw);
    auto message = Message::create_from_buffer(Memory::StringBuffer::create(raw));
    auto email = Mirel::Email::create_from_message(*message, std::make_shared<TestId>("1"));
    EXPECT_EQ(email->get_body()->get_buffer()->to_string(), "");
    auto again = email->get_message();
    ASSERT_TRUE(again->get_to());
    EXPECT_EQ(again->get_to()->to_string(), "b@x.org");
    EXPECT_EQ(again->get_from()->to_string(), "a@x.org");
    // Neither call may throw: without a Content-Type a message is text/plain by default, so there
    // is a plain body even when it holds nothing.
    EXPECT_EQ(again->get_plain_body(false), message->get_plain_body(false));
  }
}

// A NUL byte cuts GMime's header value short and swallows the line break after it, so the next
// header would be read, and written, as part of that value.
TEST(MessageContentTest, NulInTheHeaderBlockIsStrippedWithAWarning) {
  using namespace std::string_literals;
  // The s suffix is essential, because a string built from a plain literal would end at the first
  // NUL. The cases place the NUL in a header before all the others, in the middle of an address,
  // and at the end of values. Each body also holds one, which has to survive.
  const std::string cases[] = {
      "X-Junk: a\0b\r\nFrom: a@x.org\r\nTo: b@x.org\r\nBcc: c@x.org\r\nSubject: s\r\n\r\nbody\0\r\n"s,
      "From: a@x.org\r\nTo: b\0@x.org\r\nBcc: c@x.org\r\nSubject: s\r\n\r\nbody\0\r\n"s,
      "From: a@x.org\r\nTo: b@x.org\r\nBcc: c@x.org\0\r\nSubject: s\0\r\n\r\nbody\0\r\n"s,
  };
  for (const auto& raw : cases) {
    SCOPED_TRACE(::testing::PrintToString(raw));
    Halcyra::Test::LogCapture::install(true);
    // Drops what earlier cases logged, so the warning looked for below must come from this
    // message.
    Halcyra::Test::LogCapture::clear();
    // A failed ASSERT returns only from this lambda, so the remaining steps of the case still run.
    auto expect_whole = [](const Message& m) {
      ASSERT_TRUE(m.get_from());
      EXPECT_EQ(m.get_from()->to_string(), "a@x.org");
      ASSERT_TRUE(m.get_to());
      EXPECT_EQ(m.get_to()->to_string(), "b@x.org");
      ASSERT_TRUE(m.get_subject());
      EXPECT_EQ(m.get_subject()->get_value(), "s");
    };
    auto message = Message::create_from_buffer(Memory::StringBuffer::create(raw));
    EXPECT_TRUE(Halcyra::Test::LogCapture::contains("NUL", G_LOG_LEVEL_WARNING));
    expect_whole(*message);
    auto email = Mirel::Email::create_from_message(*message, std::make_shared<TestId>("1"));
    // Read as data with a size, since the body contains a NUL and anything that stops at one would
    // miss its end.
    auto body = email->get_body()->get_buffer()->get_bytes();
    gsize size = 0;
    auto data = static_cast<const char*>(body->get_data(size));
    EXPECT_EQ(std::string(data, size), "body\0\r\n"s) << "the body keeps its bytes";
    expect_whole(*email->get_message());

    auto copy = Message::create_without_bcc(*message);
    expect_whole(*copy);
    // Had the line break before Bcc been swallowed, that header would be part of the preceding
    // value and would stay in the copy when Bcc is removed.
    EXPECT_EQ(copy->get_network_buffer(false)->to_string().find("c@x.org"), std::string::npos);

    // The header fetched apart from the body.
    const size_t split = raw.find("\r\n\r\n") + 4;
    auto parts =
        Message::create_from_parts(*Header::create(Memory::StringBuffer::create(raw.substr(0, split))),
                                   *Text::create(Memory::StringBuffer::create(raw.substr(split))));
    expect_whole(*parts);
  }
}

// Addresses in plain text become whole links, escaped inside their href as in their text; what the text
// says around them stays text.
TEST(MessageContentTest, PlainTextAddressesBecomeWholeLinks) {
  struct Case {
    std::string text, html;
  };
  const Case cases[] = {
      {"<http://127.0.0.1:15020/h10-angle>",
       "&lt;<a href=\"http://127.0.0.1:15020/h10-angle\">http://127.0.0.1:15020/h10-angle</a>&gt;"},
      {"see http://127.0.0.1/path.", "see <a href=\"http://127.0.0.1/path\">http://127.0.0.1/path</a>."},
      {"at http://10.1.2.3", "at <a href=\"http://10.1.2.3\">http://10.1.2.3</a>"},
      {"q http://example.org/a?x=1&y=\"2\"",
       "q <a href=\"http://example.org/a?x=1&amp;y=\">http://example.org/a?x=1&amp;y=</a>&quot;2&quot;"},
      {"(https://example.org:8443/p?q=1&r=2)",
       "(<a href=\"https://example.org:8443/p?q=1&amp;r=2\">https://example.org:8443/p?q=1&amp;r=2</a>)"},
      {"wiki http://example.org/A_(b) ok", "wiki <a href=\"http://example.org/A_(b)\">http://example.org/A_(b)</a> ok"},
      {"www.example.org/x, then", "<a href=\"http://www.example.org/x\">www.example.org/x</a>, then"},
      {"mail ada@example.org or mailto:bo@example.org!",
       "mail <a href=\"mailto:ada@example.org\">ada@example.org</a> or "
       "<a href=\"mailto:bo@example.org\">mailto:bo@example.org</a>!"},
      {"ftp://user@127.0.0.1:21/f", "<a href=\"ftp://user@127.0.0.1:21/f\">ftp://user@127.0.0.1:21/f</a>"},
      {"just http:// and <b>bold</b>", "just http:// and &lt;b&gt;bold&lt;/b&gt;"},
  };
  for (const auto& c : cases) {
    auto message = Message::create_from_buffer(Memory::StringBuffer::create(
        "From: a@example.org\r\nSubject: s\r\nContent-Type: text/plain; charset=utf-8\r\n\r\n" + c.text + "\r\n"));
    const std::string html = message->get_plain_body(true);
    // The leading ">" is the end of the wrapping div's opening tag and the "\\n" is the end of the
    // line, so the expected HTML must match the whole line with nothing extra on either side.
    EXPECT_NE(html.find(">" + c.html + "\n"), std::string::npos) << c.text << "\n" << html;
  }
}
