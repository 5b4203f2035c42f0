// Messages built from composed emails, read back by Python's email package.
#include <glibmm/checksum.h>
#include <glibmm/fileutils.h>
#include <glibmm/spawn.h>
#include <gtest/gtest.h>

#include <fstream>

#include "common/printf.h"
#include "mail/engine/api/composed-email.h"
#include "mail/engine/rfc822/rfc822-message.h"
#include "mail/engine/rfc822/rfc822.h"
#include "tests/support/main-loop.h"
#include "tests/support/test-env.h"

using namespace Mirel;
using RFC822::MailboxAddress;
using RFC822::MailboxAddresses;
using RFC822::Message;

namespace {

std::string md5(const std::string& data) {
  return Glib::Checksum::compute_checksum(Glib::Checksum::CHECKSUM_MD5, data);
}

// The stream is a temporary that closes at the end of its statement, so the content is on disk
// before the path is returned. A second call with the same name replaces the file.
std::string write_file(const std::string& name, const std::string& content) {
  std::string path = Halcyra::Test::temp_dir() + "/" + name;
  std::ofstream(path, std::ios::binary) << content;
  return path;
}

// What Python's email package makes of the bytes.
std::string describe(const std::string& bytes) {
  // The same file name serves each call, so a description has to be finished before the next
  // begins; spawn_sync() waits for the child and sees to that.
  std::string path = write_file("described.eml", bytes);
  std::string out, err;
  int status = 0;
  std::vector<std::string> argv = {Halcyra::Test::system_python(),
                                   std::string(RFC822_TEST_DATA) + "/describe-message.py", path};
  Glib::spawn_sync("", argv, Glib::SpawnFlags(0), Glib::SlotSpawnChildSetup(), &out, &err, &status);
  // A failed script is recorded with its error output and the test goes on with whatever was
  // printed; a fatal assertion cannot be used in a function that returns a value.
  EXPECT_EQ(status, 0) << err;
  return out;
}

// Keeps the lines for the MIME parts, where indentation shows nesting, and drops those about
// headers, addresses and line ends. rfind(prefix, 0) matches at the start of a line only, so
// indented part lines are not touched.
std::string structure(const std::string& description) {
  std::string lines, line;
  std::istringstream in(description);
  while (std::getline(in, line))
    if (line.rfind("headers:", 0) != 0 && line.rfind("header ", 0) != 0 && line.rfind("address ", 0) != 0 &&
        line.rfind("line-ends:", 0) != 0)
      lines += line + "\n";
  return lines;
}

// A null name stands for an address without a display name, not for one with an empty name.
std::shared_ptr<MailboxAddresses> list(std::initializer_list<std::pair<const char*, const char*>> addrs) {
  MailboxAddresses::List out;
  for (auto [name, address] : addrs)
    out.push_back(MailboxAddress::create(name ? std::optional<std::string>(name) : std::nullopt, address));
  return MailboxAddresses::create(std::move(out));
}

// The fixed date and addresses let tests compare exact text. There are two From addresses, and one
// each in To, Cc and Bcc, which the tests of recipients and Bcc removal count on.
std::shared_ptr<ComposedEmail> composed(std::optional<std::string> text, std::optional<std::string> html) {
  auto email = ComposedEmail::create(
      Glib::DateTime::create_utc(2024, 3, 5, 14, 30, 0),
      list({{"Ann Sender", "ann@example.org"}, {nullptr, "second@example.org"}}),
      list({{"Bob", "bob@example.org"}}), list({{nullptr, "carol@example.org"}}),
      list({{"Secret", "dave@example.org"}}), std::string("Quarterly numbers"), text, html);
  return email;
}

// Runs the asynchronous build to its end, so that tests get the message, or the exception it
// failed with, as from a plain call.
std::shared_ptr<Message> build(const std::shared_ptr<ComposedEmail>& email,
                               std::optional<std::string> id = {}) {
  return Halcyra::Test::run_task(ComposedEmail::to_rfc822_message_async(email, std::move(id)));
}

// These constants are initialised in the order they stand, so kText and kHtml have to stay above
// the lines that hash them.
const std::string kText = "Hello Bob,\nthe numbers are in.\n";
const std::string kHtml = "<p>Hello Bob,</p><p>the numbers are in.</p>";
const std::string kPlainLine = "text/plain charset=utf-8 format=flowed cte=none md5=" + md5(kText) + "\n";
const std::string kHtmlLine = "text/html charset=utf-8 cte=none md5=" + md5(kHtml) + "\n";
// kHtml has no line feed at its end. As the whole message body it reads back with one added, while
// inside a multipart the line break before the boundary belongs to the boundary and the content
// comes back unchanged.
const std::string kTopHtmlLine = "text/html charset=utf-8 cte=none md5=" + md5(kHtml + "\n") + "\n";

}  // namespace

class MessageBuildTest : public ::testing::Test {
 protected:
  void SetUp() override { RFC822::init(); }

  // Writes a real file and puts it in the email's attachment set. The file has to stay on disk
  // until the message has been written, not just built; it is returned so that a test can remove
  // it in between.
  Glib::RefPtr<Gio::File> attach(const std::shared_ptr<ComposedEmail>& email, const std::string& name,
                                 const std::string& content) {
    auto file = Gio::File::create_for_path(write_file(name, content));
    email->get_attachment_files().insert(file);
    return file;
  }
};

TEST_F(MessageBuildTest, ShapesOfTheTable) {
  // The run of NUL bytes forces base64. It needs the counting string constructor, since a literal
  // with a NUL would be cut off there.
  const std::string pdf = std::string("%PDF-1.4\n") + std::string(300, '\0') + "binary\xff\xfe";
  const std::string notes = "plain notes\n";
  // Expected lines follow the describe script: two blanks per nesting level, then type,
  // parameters, transfer encoding, disposition, name and the MD5 of the decoded content.
  // attachments works as a yes or no here, as any count above zero attaches the one file.
  struct Case {
    const char* what;
    bool text, html;
    int attachments;
    std::string expected;
  } cases[] = {
      {"plain only", true, false, 0, kPlainLine},
      {"html only", false, true, 0, kTopHtmlLine},
      {"both", true, true, 0, "multipart/alternative cte=none\n  " + kPlainLine + "  " + kHtmlLine},
      {"both, one attachment", true, true, 1,
       "multipart/mixed cte=none\n  multipart/alternative cte=none\n    " + kPlainLine + "    " + kHtmlLine +
           "  application/pdf cte=base64 disp=attachment name=report.pdf md5=" + md5(pdf) + "\n"},
      {"plain, one attachment", true, false, 1,
       "multipart/mixed cte=none\n  " + kPlainLine +
           "  application/pdf cte=base64 disp=attachment name=report.pdf md5=" + md5(pdf) + "\n"},
      {"no body, one attachment", false, false, 1,
       "application/pdf cte=base64 disp=attachment name=report.pdf md5=" + md5(pdf) + "\n"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    auto email =
        composed(c.text ? std::optional(kText) : std::nullopt, c.html ? std::optional(kHtml) : std::nullopt);
    // No type is passed for the file, so the application/pdf in the expected text has to be worked
    // out by the build.
    if (c.attachments) attach(email, "report.pdf", pdf);
    auto message = build(email);
    EXPECT_EQ(structure(describe(message->get_network_buffer(false)->to_string())), c.expected);
  }

  // Several attachments: their own multipart/mixed, after the bodies; the set has no order.
  auto email = composed(kText, kHtml);
  attach(email, "report.pdf", pdf);
  attach(email, "notes.txt", notes);
  std::string got = structure(describe(build(email)->get_network_buffer(false)->to_string()));
  std::string head = "multipart/mixed cte=none\n  multipart/alternative cte=none\n    " + kPlainLine +
                     "    " + kHtmlLine + "  multipart/mixed cte=none\n";
  std::string pdf_line =
      "    application/pdf cte=base64 disp=attachment name=report.pdf md5=" + md5(pdf) + "\n";
  std::string txt_line = "    text/plain cte=none disp=attachment name=notes.txt md5=" + md5(notes) + "\n";
  EXPECT_TRUE(got == head + pdf_line + txt_line || got == head + txt_line + pdf_line) << got;

  auto bare = composed(std::nullopt, std::nullopt);
  attach(bare, "report.pdf", pdf);
  attach(bare, "notes.txt", notes);
  got = structure(describe(build(bare)->get_network_buffer(false)->to_string()));
  // Without a body the attachments' multipart is the top of the message, so its parts stand one
  // level higher; cutting two blanks from the lines above gives the new indentation.
  pdf_line = pdf_line.substr(2);
  txt_line = txt_line.substr(2);
  EXPECT_TRUE(got == "multipart/mixed cte=none\n" + pdf_line + txt_line ||
              got == "multipart/mixed cte=none\n" + txt_line + pdf_line)
      << got;

  // No body and no attachment: no MIME part at all, still a readable message.
  auto empty = build(composed(std::nullopt, std::nullopt));
  // The headers must still be written when GMime has no part to go with them.
  EXPECT_EQ(g_mime_message_get_mime_part(empty->get_gmime_message()), nullptr);
  EXPECT_NE(describe(empty->get_network_buffer(false)->to_string()).find("header Subject: Quarterly numbers"),
            std::string::npos);
}

TEST_F(MessageBuildTest, TransferEncodings) {
  // A line of 999 bytes is the first that is too long to go out as it is; the case with 998 sits
  // just below the limit. The line feed is not counted.
  const std::string long_line = std::string(999, 'a') + "\n";
  // Two 8-bit bytes among 207 are few enough for quoted-printable, which leaves the rest readable.
  std::string few_accents = "Caf\xc3\xa9 " + std::string(200, 'x') + "\n";
  std::string mostly_accents;
  // Each round adds four 8-bit bytes, so 200 of the 201 bytes are 8-bit and base64 is chosen.
  for (int i = 0; i < 50; i++) mostly_accents += "\xc3\xa9\xc3\xa8";
  mostly_accents += "\n";
  struct Case {
    const char* what;
    std::string content;
    const char* cte;
  } cases[] = {
      {"short ascii", "just words\nand more\n", "none"},
      {"line of 999 bytes", long_line, "quoted-printable"},
      {"line of 998 bytes", std::string(998, 'a') + "\n", "none"},
      {"a few accents", few_accents, "quoted-printable"},
      {"mostly accents", mostly_accents, "base64"},
      {"a NUL byte", std::string("a\0b\n", 4), "base64"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    auto email = composed(c.content, std::nullopt);
    std::string got = structure(describe(build(email)->get_network_buffer(false)->to_string()));
    // The hash is taken after decoding and must equal that of the input, so the encoding may not
    // alter the content. The inputs end in a line feed because unencoded text without one would
    // read back with one added, as in kTopHtmlLine.
    EXPECT_EQ(got, Halcyra::format("text/plain charset=utf-8 format=flowed cte=%s md5=%s\n", c.cte,
                                   md5(c.content).c_str()));
    // The same rule holds for attachment files.
    auto file_email = composed(std::nullopt, std::nullopt);
    // Each round overwrites data.txt; that does no harm, as the message of the round before is
    // already written out and described.
    attach(file_email, "data.txt", c.content);
    got = structure(describe(build(file_email)->get_network_buffer(false)->to_string()));
    // The comparison starts at the encoding and leaves out the content type, which depends on what
    // the file holds.
    EXPECT_NE(got.find(Halcyra::format("cte=%s disp=attachment name=data.txt md5=%s", c.cte,
                                       md5(c.content).c_str())),
              std::string::npos)
        << got << " for " << c.what;
  }
}

TEST_F(MessageBuildTest, HeadersAndProperties) {
  auto email = composed(kText, std::nullopt);
  email->set_reply_to(list({{"Doe, John", "john@example.org"}}));
  email->set_in_reply_to(std::string("<a@x.org> <b@x.org>"));
  email->set_references(std::string("<r@x.org>"));
  email->set_mailer(std::string("Halcyra Mail"));
  email->set_subject(std::string("Grüße aus Köln"));
  // The id is given without angle brackets, and the header must have them; further down an id that
  // brings its own must not get a second pair.
  auto message = build(email, std::string("unique.123@example.org"));

  ASSERT_TRUE(message->get_sender());
  EXPECT_EQ(message->get_sender()->get_address(), "ann@example.org");
  // In a built message the first From address is held as the sender and get_from() is empty, while
  // the written header is still a From line, as checked below.
  EXPECT_FALSE(message->get_from());
  EXPECT_EQ(message->get_in_reply_to()->get_list().size(), 2u);
  EXPECT_EQ(message->get_references()->to_rfc822_string(), "<r@x.org>");
  EXPECT_EQ(message->get_mailer().value_or(""), "Halcyra Mail");
  EXPECT_EQ(message->get_date()->get_as_time_t(),
            Glib::DateTime::create_utc(2024, 3, 5, 14, 30, 0).to_unix());
  auto recipients = message->get_recipients();
  ASSERT_TRUE(recipients);
  ASSERT_EQ(recipients->size(), 3u);
  // Recipients come in the order To, Cc, Bcc, so the Bcc address is the third.
  EXPECT_EQ((*recipients)[2]->get_address(), "dave@example.org");

  std::string description = describe(message->get_network_buffer(false)->to_string());
  EXPECT_NE(description.find("header From: Ann Sender <ann@example.org>\n"), std::string::npos)
      << description;
  EXPECT_EQ(description.find("second@example.org"), std::string::npos)
      << "only the first From address is written";
  EXPECT_NE(description.find("header Bcc: Secret <dave@example.org>"), std::string::npos);
  EXPECT_NE(description.find("header Reply-To: \"Doe, John\" <john@example.org>"), std::string::npos)
      << description;
  EXPECT_NE(description.find("header In-Reply-To: <a@x.org> <b@x.org>"), std::string::npos);
  EXPECT_NE(description.find("header Subject: Grüße aus Köln"), std::string::npos) << description;
  EXPECT_NE(description.find("header X-Mailer: Halcyra Mail"), std::string::npos);
  EXPECT_NE(description.find("line-ends: crlf"), std::string::npos);
  EXPECT_NE(message->to_string().find("Message-Id: <unique.123@example.org>"), std::string::npos)
      << message->to_string();
  // The day is compared, but not the time or the zone that follow it.
  EXPECT_NE(message->to_string().find("Date: Tue, 05 Mar 2024 "), std::string::npos);
  auto bracketed = build(composed(kText, std::nullopt), std::string("<b.1@example.org>"));
  // The line feed directly after the id shows two things: nothing is appended to the header, and
  // to_string() uses bare line feeds, unlike the network form.
  EXPECT_NE(bracketed->to_string().find("Message-Id: <b.1@example.org>\n"), std::string::npos)
      << bracketed->to_string();
}

TEST_F(MessageBuildTest, NetworkFormWithoutBcc) {
  // The first and last lines begin with dots to test the doubling that SMTP asks for, since a line
  // holding a single dot ends the data there. With true as argument ".starts" goes out as
  // "..starts" and "..two" as "...two"; with false they stay as they are.
  auto email = composed(".starts with a dot\nmiddle\n..two dots\n", std::nullopt);
  auto message = build(email);
  std::string network = message->get_network_buffer(false)->to_string();
  std::string stuffed = message->get_network_buffer(true)->to_string();
  std::string native = message->get_native_buffer()->to_string();
  EXPECT_EQ(native.find('\r'), std::string::npos);
  // Looks at each line feed in both forms and wants a carriage return before it; i > 0 is tested
  // first so that the index cannot run below the start.
  for (const std::string* form : {&network, &stuffed})
    for (size_t i = form->find('\n'); i != std::string::npos; i = form->find('\n', i + 1))
      ASSERT_TRUE(i > 0 && (*form)[i - 1] == '\r') << "bare line feed at " << i;
  EXPECT_NE(network.find("\r\n.starts with a dot\r\n"), std::string::npos);
  EXPECT_NE(stuffed.find("\r\n..starts with a dot\r\n"), std::string::npos);
  EXPECT_NE(stuffed.find("\r\n...two dots\r\n"), std::string::npos);
  // The sender adds the end-of-data line itself.
  EXPECT_TRUE(stuffed.ends_with("\r\n"));
  EXPECT_FALSE(stuffed.ends_with("\r\n.\r\n"));

  auto copy = Message::create_without_bcc(*message);
  EXPECT_FALSE(copy->get_bcc());
  EXPECT_TRUE(copy->get_to());
  EXPECT_TRUE(copy->get_cc());
  std::string copy_network = copy->get_network_buffer(false)->to_string();
  EXPECT_EQ(copy_network.find("Bcc"), std::string::npos);
  // Looking for the header name is not enough: the address itself must not turn up anywhere else
  // in the copy.
  EXPECT_EQ(copy_network.find("dave@example.org"), std::string::npos);
  EXPECT_NE(network.find("dave@example.org"), std::string::npos);
  // Body byte for byte: everything after the header block.
  EXPECT_EQ(copy_network.substr(copy_network.find("\r\n\r\n")), network.substr(network.find("\r\n\r\n")));
  // Making the copy must leave the original alone, Bcc included, because it still has to supply
  // the full list of recipients.
  EXPECT_EQ(message->get_recipients()->size(), 3u);

  // A parsed CRLF message comes out with line feeds only in the native form.
  auto parsed = Message::create_from_buffer(message->get_network_buffer(false));
  EXPECT_EQ(parsed->get_native_buffer()->to_string().find('\r'), std::string::npos);
  // The form parsed here was written without dot doubling, so the dots come back as composed. The
  // plain body keeps CRLF between lines and loses the last line break.
  EXPECT_EQ(parsed->get_plain_body(false), ".starts with a dot\r\nmiddle\r\n..two dots");
}

TEST_F(MessageBuildTest, MissingOrUnreadableAttachmentFails) {
  auto email = composed(kText, std::nullopt);
  email->get_attachment_files().insert(Gio::File::create_for_path(Halcyra::Test::temp_dir() + "/gone.pdf"));
  try {
    build(email);
    // Reached only if build() did not throw. It marks the test as failed but lets the remaining
    // cases run.
    ADD_FAILURE() << "built without its attachment";
  } catch (const Gio::Error& e) {
    // The error from opening the file arrives unchanged, so a caller can tell a missing attachment
    // from other failures.
    EXPECT_EQ(e.code(), Gio::Error::NOT_FOUND);
  }
  // A folder exists, so the lookup succeeds and the failure has to come from trying to read it;
  // any GLib error will do.
  auto folder = composed(kText, std::nullopt);
  folder->get_attachment_files().insert(
      Gio::File::create_for_path(Halcyra::Test::make_temp_subdir("folder")));
  EXPECT_THROW(build(folder), Glib::Error);

  // A file that vanishes between building and writing fails the write instead of sending less.
  auto late = composed(kText, std::nullopt);
  auto file = attach(late, "late.bin", "content\n");
  auto message = build(late);
  // The build has succeeded by now. That the write then fails shows that the content is read from
  // the path again at that point and not kept in the message. The error is the layer's own FAILED,
  // not the one from the file system.
  file->remove();
  try {
    message->get_network_buffer(false);
    ADD_FAILURE() << "written without its attachment";
  } catch (const Glib::Error& e) {
    EXPECT_TRUE(RFC822::error_domain().matches(e, int(RFC822::ErrorCode::FAILED)));
  }
}

TEST_F(MessageBuildTest, NoFromAddressIsRefused) {
  // The From list exists but is empty, so there is no address to become the sender.
  auto email = ComposedEmail::create(Glib::DateTime::create_now_utc(), MailboxAddresses::create());
  EXPECT_THROW(build(email), Glib::Error);
}

TEST_F(MessageBuildTest, NonAsciiAttachmentNameAndEmptyBody) {
  // An empty text is not a missing one: it still gives a text/plain part with no content, so the
  // attachment ends up in a multipart and does not become the whole message.
  auto email = composed(std::string(), std::nullopt);
  attach(email, "Grüße aus Köln.txt", "hallo\n");
  std::string got = structure(describe(build(email)->get_network_buffer(false)->to_string()));
  EXPECT_EQ(
      got, "multipart/mixed cte=none\n  text/plain charset=utf-8 format=flowed cte=none md5=" + md5("") +
               "\n  text/plain cte=none disp=attachment name=Grüße aus Köln.txt md5=" + md5("hallo\n") + "\n")
      << got;
}

// Display names with quotes or backslashes and local parts that are no dot-atom go out quoted and
// escaped, in every address header, so an independent reader and our own see the same mailbox.
TEST_F(MessageBuildTest, UnusualNamesAndLocalPartsAreQuoted) {
  // Names and local parts are stated in plain form, with quoting and escapes undone, as an
  // independent reader must see them. A missing and an empty name both read as empty, and a local
  // part that arrives already quoted loses its quotes on reading but must not be quoted twice on
  // writing.
  struct Case {
    std::optional<std::string> name;
    std::string address;
    std::string shown_name, shown_local;  // as Python reads them
  } cases[] = {
      {"Help \\ Desk", "help@x.org", "Help \\ Desk", "help"},
      {"Say \"hi\" now", "say@x.org", "Say \"hi\" now", "say"},
      {"a\\\"b", "ab@x.org", "a\\\"b", "ab"},
      {"Doe, John", "john@x.org", "Doe, John", "john"},
      {"Grüße \"Kö\"", "gk@x.org", "Grüße \"Kö\"", "gk"},
      {"Ann", "weird local@x.org", "Ann", "weird local"},
      {"Ann", "dot..dot@x.org", "Ann", "dot..dot"},
      {"Ann", "\"already quoted\"@x.org", "Ann", "already quoted"},
      {"Ann", "a\"b\\c@x.org", "Ann", "a\"b\\c"},
      {std::nullopt, "(paren)@x.org", "", "(paren)"},
      {std::string(), ".lead@x.org", "", ".lead"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.address);
    // The same mailbox goes into From, To and Reply-To, so one message shows that the three
    // headers are quoted alike.
    auto mailbox = MailboxAddresses::create_single(MailboxAddress::create(c.name, c.address));
    auto email = ComposedEmail::create(Glib::DateTime::create_utc(2024, 3, 5, 14, 30, 0), mailbox, mailbox);
    email->set_reply_to(mailbox);
    email->set_body_text(kText);
    auto message = build(email);
    std::string description = describe(message->get_network_buffer(false)->to_string());
    for (const char* header : {"From", "To", "Reply-To"})
      EXPECT_NE(description.find(Halcyra::format("address %s: name=%s local=%s domain=x.org\n", header,
                                                 c.shown_name.c_str(), c.shown_local.c_str())),
                std::string::npos)
          << header << " in\n"
          << description;
    // Python's email package records defects for malformed headers instead of failing, so matching
    // names alone would not prove that the header was well formed.
    EXPECT_EQ(description.find("defect"), std::string::npos) << description;

    // Our own reader finds the same mailbox, and writes it again as it was written.
    auto parsed = Message::create_from_buffer(message->get_network_buffer(false));
    // Inside this loop list is the parsed address list and hides the helper function of that name.
    // Unlike a built message, a parsed one does fill get_from().
    for (const auto& list : {parsed->get_from(), parsed->get_to(), parsed->get_reply_to()}) {
      ASSERT_TRUE(list);
      ASSERT_EQ(list->get_size(), 1);
      EXPECT_EQ(list->get(0)->get_name().value_or(""), c.name.value_or(""));
      EXPECT_EQ(list->to_rfc822_string(), mailbox->to_rfc822_string());
    }
  }
}

// File names may hold line breaks and other control characters; the header carries the whole
// name, encoded, and stays one header.
TEST_F(MessageBuildTest, AttachmentNamesWithControlCharactersAreEncoded) {
  // name is the real file name and shown is how the describe script prints it, with a control
  // character as \x and two hex digits, so a line feed appears as \x0a and the description of the
  // part stays on one line.
  struct Case {
    std::string name, shown;
  } cases[] = {
      {"two\nlines.txt", "two\\x0alines.txt"},
      {"cr\r\nlf.txt", "cr\\x0d\\x0alf.txt"},
      {"bell\x07 and tab\t.txt", "bell\\x07 and tab\\x09.txt"},
      {"Grüße\nx.txt", "Grüße\\x0ax.txt"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.shown);
    auto email = composed(std::nullopt, std::nullopt);
    attach(email, c.name, "hallo\n");
    auto network = build(email)->get_network_buffer(false);
    std::string description = describe(network->to_string());
    // The whole structure is compared, so a file name that broke out of its header, or came back
    // shortened, would show up as a different line.
    EXPECT_EQ(structure(description),
              "text/plain cte=none disp=attachment name=" + c.shown + " md5=" + md5("hallo\n") + "\n")
        << description;
    auto parts = Message::create_from_buffer(network)->get_attachments(Mime::DispositionType::UNSPECIFIED);
    ASSERT_EQ(parts.size(), 1u);
    // The name is read from GMime directly, because get_clean_attachment_filename() removes
    // control characters and could not show that they survived the trip.
    EXPECT_EQ(g_mime_part_get_filename(parts[0].get()), c.name);
  }
}
