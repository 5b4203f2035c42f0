// The model against a real server: commands built here are sent to Dovecot, and its answers are
// decoded into typed values.
#include <glibmm/fileutils.h>
#include <glibmm/miscutils.h>
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <cstdlib>
#include <map>
#include <sstream>

#include "mail/engine/imap/command/fetch-command.h"
#include "mail/engine/imap/command/list-command.h"
#include "mail/engine/imap/command/message-commands.h"
#include "mail/engine/imap/command/search-command.h"
#include "mail/engine/imap/message/envelope.h"
#include "mail/engine/imap/message/internal-date.h"
#include "mail/engine/imap/message/message-flags.h"
#include "mail/engine/imap/message/message-set.h"
#include "mail/engine/imap/message/rfc822-values.h"
#include "mail/engine/imap/message/sequence-number.h"
#include "mail/engine/imap/message/tests/transcript.h"
#include "mail/engine/imap/message/uid-validity.h"
#include "mail/engine/imap/message/uid.h"
#include "mail/engine/imap/response/capabilities.h"
#include "mail/engine/imap/response/fetched-data.h"
#include "mail/engine/imap/response/mailbox-information.h"
#include "mail/engine/imap/response/response-code-type.h"
#include "mail/engine/imap/response/status-data.h"
#include "mail/engine/memory/string-buffer.h"
#include "tests/support/log-capture.h"

namespace Mirel::Imap {
namespace {

using Imap::Test::RecordingClient;
using Imap::Test::server_data;
using Imap::Test::status_response;
using Section = FetchBodyDataSpecifier::SectionPart;
using ::testing::Contains;
using ::testing::ElementsAre;
using ::testing::HasSubstr;

// Drives a Dovecot server started for each test and checks what its replies decode to. Commands go
// through a RecordingClient, whose raw response strings are sorted by Answer into server data and
// status responses; the tests then pick lines by kind or response codes by name. Expected values
// come from the message constants, from the UIDs that deliver returns, or from the server's own
// mailbox state. Messages are delivered before SELECT, so the selected mailbox already holds them.
const char* const kFirst =
    "From: Ada Lovelace <ada@example.org>\r\nTo: tester@example.org\r\nCc: Bob <bob@example.org>\r\n"
    "Subject: =?UTF-8?Q?Gr=C3=BC=C3=9Fe?= from the engine\r\nDate: Tue, 1 Dec 2020 10:20:30 +0100\r\n"
    "Message-ID: <first@example.org>\r\n\r\nThe first body, with Zw\xc3\xb6lf inside.\r\n";
// A Date header no parser understands, and an empty body.
const char* const kSecond =
    "From: carol@example.org\r\nSubject: odd date\r\nDate: sometime last week\r\nIn-Reply-To: "
    "<first@example.org>\r\n"
    "Message-ID: <second@example.org>\r\n\r\n";

// Every server-data line of an answer, by kind, and the status responses.
struct Answer {
  // Both lists keep the order of arrival: completion() relies on it, and so do tests that take the
  // first FETCH line for the first message.
  std::vector<std::shared_ptr<ServerData>> data;
  std::vector<std::shared_ptr<StatusResponse>> status;

  explicit Answer(const std::vector<std::string>& responses) {
    for (const auto& r : responses) {
      // Each string is decoded once and then tried as both kinds; a response that is neither is
      // left out of both lists.
      auto response = Imap::Test::response(r);
      if (auto d = std::dynamic_pointer_cast<ServerData>(response)) data.push_back(d);
      if (auto s = std::dynamic_pointer_cast<StatusResponse>(response)) status.push_back(s);
    }
  }
  // An empty result means that the server sent no such line. Callers use at(0), which throws then,
  // or assert the size before indexing.
  std::vector<std::shared_ptr<ServerData>> of(ServerDataType type) const {
    std::vector<std::shared_ptr<ServerData>> out;
    for (const auto& d : data)
      if (d->get_server_data_type() == type) out.push_back(d);
    return out;
  }
  // Returns the first matching code in order of arrival, looking at untagged status lines and at
  // the completion alike. Null means that no status response carried it, so tests assert the code
  // before using it where a missing one is likely to matter.
  std::shared_ptr<ResponseCode> code(const char* name) const {
    for (const auto& s : status)
      if (s->get_response_code() && s->get_response_code()->get_response_code_type()->is_value(name))
        return s->get_response_code();
    return nullptr;
  }
  // The tagged completion comes after the untagged lines of a command, so it is the last status
  // response. The answer must hold at least one, since back() on an empty vector is undefined.
  const std::shared_ptr<StatusResponse>& completion() const { return status.back(); }
};

// Keeps the real FETCH answers for the fuzz corpus when asked to.
void keep_for_corpus(const std::vector<std::string>& responses, const std::string& name) {
  // With the variable unset nothing is written, so an ordinary run leaves no files behind.
  const char* dir = std::getenv("HALCYRA_RECORD_FETCH_DIR");
  if (!dir) return;
  // Counts only the FETCH lines written, so names run without gaps: two such lines kept as "store"
  // become store-0 and store-1. A later run with the same names replaces the files.
  int n = 0;
  for (const auto& r : responses)
    if (r.find(" FETCH ") != std::string::npos)
      Glib::file_set_contents(std::string(dir) + "/" + name + "-" + std::to_string(n++), r);
}

TEST(DovecotReplies, CapabilitiesAndResponseCodesOfSelect) {
  Halcyra::Test::DovecotFixture server;
  RecordingClient client(server);
  // Carried through both decodes: the capabilities of the greeting take revision 1, and those
  // asked for after login take 2.
  int revision = 1;
  auto greeting = status_response(client.greeting());
  auto from_greeting = greeting->get_response_code()->get_capabilities(revision);
  EXPECT_EQ(from_greeting->get_revision(), 1);
  EXPECT_TRUE(from_greeting->has_capability("IMAP4rev1"));

  Answer caps(client.command("c", "CAPABILITY"));
  ASSERT_EQ(caps.of(ServerDataType::CAPABILITY).size(), 1u);
  auto after_login = caps.of(ServerDataType::CAPABILITY)[0]->get_capabilities(revision);
  EXPECT_EQ(after_login->get_revision(), 2);
  EXPECT_TRUE(after_login->supports_idle());
  EXPECT_TRUE(after_login->supports_uidplus());
  EXPECT_TRUE(after_login->supports_special_use());
  EXPECT_FALSE(after_login->has_capability(Capabilities::STARTTLS));
  EXPECT_FALSE(after_login->has_setting(Capabilities::COMPRESS, std::string(Capabilities::DEFLATE_SETTING)));

  // The client is already connected, but no mailbox is selected yet, so SELECT reports both
  // messages. Only the first is delivered as seen, which the UNSEEN check below depends on.
  server.deliver("INBOX", kFirst, {"\\Seen"});
  server.deliver("INBOX", kSecond);
  Answer select(client.command("s", "SELECT INBOX"));
  EXPECT_EQ(select.of(ServerDataType::EXISTS).at(0)->get_exists(), 2);
  // The number itself is left open; what counts is that the line arrived and decoded, as at(0)
  // throws without one.
  EXPECT_GE(select.of(ServerDataType::RECENT).at(0)->get_recent(), 0);
  auto flags = select.of(ServerDataType::FLAGS).at(0)->get_flags();
  // Asked for in lower case, so the lookup passes only if names are compared without regard to
  // case.
  EXPECT_TRUE(flags->contains(*MailboxAttribute::create("\\seen")));
  ASSERT_TRUE(select.code(ResponseCodeType::UIDVALIDITY));
  EXPECT_TRUE(select.code(ResponseCodeType::UIDVALIDITY)->get_uid_validity()->is_valid());
  // The two deliveries into a fresh mailbox took UIDs 1 and 2, so the next one is 3.
  EXPECT_EQ(select.code(ResponseCodeType::UIDNEXT)->get_uid_next()->get_value(), 3);
  // This is the position of the first unseen message, not a count: message 1 is seen, so the
  // answer is 2, although only one message is unseen.
  EXPECT_EQ(select.code(ResponseCodeType::UNSEEN)->get_unseen(), 2);
  // The entry \* in PERMANENTFLAGS tells a client that it may make new keywords.
  EXPECT_TRUE(select.code(ResponseCodeType::PERMANENTFLAGS)
                  ->get_permanent_flags()
                  ->contains(*MessageFlag::get_ALLOWS_NEW()));
  EXPECT_TRUE(select.code(ResponseCodeType::READWRITE));
  Answer examine(client.command("e", "EXAMINE INBOX"));
  EXPECT_TRUE(examine.code(ResponseCodeType::READONLY));
}

TEST(DovecotReplies, SpecialUseListingGivesFolderRoles) {
  Halcyra::Test::DovecotFixture server;
  // The child puts a name beyond ASCII into the listing and gives Lists the child that the last
  // check of this test looks for.
  server.create_mailbox("Lists/Entw\xc3\xbcrfe");
  RecordingClient client(server);
  auto special = ListReturnParameter::create();
  special->add_special_use();
  Answer list(client.send(*ListCommand::create(*MailboxSpecifier::create("*"), false, special), "a001"));
  EXPECT_EQ(list.completion()->get_status(), Status::OK);
  // Keyed by the decoded UTF-8 name, so the lookups below use the same spelling as create_mailbox
  // and not the encoded form on the wire.
  std::map<std::string, std::shared_ptr<MailboxInformation>> by_name;
  for (const auto& line : list.of(ServerDataType::LIST)) {
    auto info = line->get_list();
    by_name[info->get_mailbox()->get_name()] = info;
  }
  using Type = SpecialFolderType;
  // INBOX and Lists have no special use, so they must come out as NONE; Junk is the server's name
  // for the role SPAM.
  const std::map<std::string, Type> roles = {
      {"INBOX", Type::NONE},  {"Drafts", Type::DRAFTS},   {"Sent", Type::SENT}, {"Junk", Type::SPAM},
      {"Trash", Type::TRASH}, {"Archive", Type::ARCHIVE}, {"Lists", Type::NONE}};
  for (const auto& [name, role] : roles) {
    // This has to come before the indexing below: operator[] on a missing name would insert a null
    // pointer, which the next line would then follow.
    ASSERT_TRUE(by_name.count(name)) << name;
    EXPECT_EQ(by_name[name]->get_attrs()->get_special_folder_type(), role) << name;
    EXPECT_EQ(by_name[name]->get_delim(), "/");
  }
  EXPECT_TRUE(by_name["INBOX"]->get_mailbox()->get_is_inbox());
  ASSERT_TRUE(by_name.count("Lists/Entw\xc3\xbcrfe"));
  // The basename depends on the delimiter passed in: cut at "/", only the last part of the path
  // remains.
  EXPECT_EQ(by_name["Lists/Entw\xc3\xbcrfe"]->get_mailbox()->get_basename(std::string("/")),
            "Entw\xc3\xbcrfe");

  // This server answers XLIST with LIST lines, which decode the same way.
  Answer xlist(client.send(*ListCommand::create(*MailboxSpecifier::get_inbox(), true, nullptr), "a001"));
  ASSERT_EQ(xlist.of(ServerDataType::LIST).size(), 1u);
  auto inbox = xlist.of(ServerDataType::LIST)[0]->get_list();
  EXPECT_TRUE(inbox->get_mailbox()->equal_to(*MailboxSpecifier::get_inbox()));
  EXPECT_TRUE(inbox->get_attrs()->contains(*MailboxAttribute::get_HAS_NO_CHILDREN()));

  // Without return options the server tells children apart.
  Answer plain(client.send(*ListCommand::create(*MailboxSpecifier::create("Lists"), false, nullptr), "a001"));
  EXPECT_TRUE(plain.of(ServerDataType::LIST)
                  .at(0)
                  ->get_list()
                  ->get_attrs()
                  ->contains(*MailboxAttribute::get_HAS_CHILDREN()));
}

TEST(DovecotReplies, FetchAnswersDecodeIntoTypedValues) {
  Halcyra::Test::LogCapture::install(true);
  Halcyra::Test::DovecotFixture server;
  const uint32_t first = server.deliver("INBOX", kFirst, {"\\Seen", "$Label1"});
  const uint32_t second = server.deliver("INBOX", kSecond);
  RecordingClient client(server);
  client.command("s", "SELECT INBOX");

  auto from_subject = FetchBodyDataSpecifier::create_peek(Section::HEADER_FIELDS, {}, -1, -1,
                                                          std::vector<std::string>{"From", "Subject"});
  // The two -1 values ask for the whole section. The next specifier names the same section but
  // only 5 bytes from offset 4, so the lookups further down must tell two answers for TEXT apart.
  auto text = FetchBodyDataSpecifier::create_peek(Section::TEXT, {}, -1, -1, std::nullopt);
  auto partial = FetchBodyDataSpecifier::create_peek(Section::TEXT, {}, 4, 5, std::nullopt);
  // Both messages are asked for in one command, and the answers are read in mailbox order: index 0
  // is the first message, index 1 the second.
  auto fetch = FetchCommand::create(
      *MessageSet::create_uid_range(*UID::create(first), *UID::create(second)),
      {FetchDataSpecifier::UID, FetchDataSpecifier::FLAGS, FetchDataSpecifier::INTERNALDATE,
       FetchDataSpecifier::ENVELOPE, FetchDataSpecifier::RFC822_SIZE},
      {from_subject, text, partial});
  const auto responses = client.send(*fetch, "a001");
  keep_for_corpus(responses, "envelope-sections");
  Answer answer(responses);
  EXPECT_EQ(answer.completion()->get_status(), Status::OK);
  // Stops the test here if an answer is missing, because the code below indexes both.
  ASSERT_EQ(answer.of(ServerDataType::FETCH).size(), 2u);

  auto one = answer.of(ServerDataType::FETCH)[0]->get_fetch();
  EXPECT_EQ(one->get_seq_num()->get_value(), 1);
  EXPECT_EQ(one->get<UID>(FetchDataSpecifier::UID)->get_value(), first);
  auto flags = one->get<MessageFlags>(FetchDataSpecifier::FLAGS);
  EXPECT_TRUE(flags->contains(*MessageFlag::get_SEEN()));
  // Delivered as $Label1 and looked up as $label1: keywords match without regard to case.
  EXPECT_TRUE(flags->contains(*MessageFlag::create("$label1")));
  auto received = one->get<InternalDate>(FetchDataSpecifier::INTERNALDATE);
  ASSERT_TRUE(received);
  // INTERNALDATE is the time of delivery, not the Date header of 2020, so it is compared with the
  // clock, leaving ten minutes of slack either way.
  EXPECT_LT(std::abs(received->get_as_time_t() - static_cast<int64_t>(time(nullptr))), 600);
  // The size counts bytes as sent, line ends included. The constant already uses CRLF throughout
  // and holds no NUL, so strlen gives the same number.
  EXPECT_EQ(one->get<RFC822Size>(FetchDataSpecifier::RFC822_SIZE)->get_value(),
            static_cast<int64_t>(strlen(kFirst)));
  auto env = one->get<Envelope>(FetchDataSpecifier::ENVELOPE);
  ASSERT_TRUE(env);
  ASSERT_TRUE(env->get_sent());
  // The header says 10:20:30 +0100, which is 09:20:30 in UTC; an offset lost in parsing would show
  // here as 10.
  EXPECT_EQ(env->get_sent()->get_value().to_utc().get_hour(), 9);
  EXPECT_EQ(env->get_subject()->get_value(),
            "Gr\xc3\xbc\xc3\x9f"
            "e from the engine");
  EXPECT_EQ(env->get_from()->get_all().at(0)->get_name(), "Ada Lovelace");
  EXPECT_EQ(env->get_from()->get_all().at(0)->get_address(), "ada@example.org");
  // The message has no Sender header. IMAP has the server fill that field of the envelope from
  // From, so the address is the same.
  EXPECT_EQ(env->get_sender()->get_all().at(0)->get_address(), "ada@example.org");
  EXPECT_EQ(env->get_to()->get_all().at(0)->get_address(), "tester@example.org");
  EXPECT_EQ(env->get_cc()->get_all().at(0)->get_name(), "Bob");
  // A header that is absent gives a null list and not an empty one, so callers must test the
  // pointer before they use it.
  EXPECT_FALSE(env->get_bcc());
  EXPECT_EQ(env->get_message_id()->get_value(), "<first@example.org>");
  ASSERT_TRUE(one->get_body_data(*from_subject));
  EXPECT_THAT(one->get_body_data(*from_subject)->to_string(),
              HasSubstr("From: Ada Lovelace <ada@example.org>\r\n"));
  // Only the two fields asked for may come back, although the message has others.
  EXPECT_THAT(one->get_body_data(*from_subject)->to_string(), Not(HasSubstr("Message-ID")));
  EXPECT_EQ(one->get_body_data(*text)->to_string(), "The first body, with Zw\xc3\xb6lf inside.\r\n");
  ASSERT_TRUE(one->get_body_data(*partial));
  // Offset 4 skips "The " and the next five bytes are "first". The answer on the wire names only
  // the origin, as <4>, yet the specifier with offset and length has to find it.
  EXPECT_EQ(one->get_body_data(*partial)->to_string(), "first");

  // The second message's Date header cannot be read and its body is empty; it still decodes.
  auto two = answer.of(ServerDataType::FETCH)[1]->get_fetch();
  EXPECT_EQ(two->get<UID>(FetchDataSpecifier::UID)->get_value(), second);
  auto odd = two->get<Envelope>(FetchDataSpecifier::ENVELOPE);
  ASSERT_TRUE(odd);
  // An unreadable date costs only this field: the pointer is null, while the subject and the reply
  // id of the same envelope are still there.
  EXPECT_FALSE(odd->get_sent());
  EXPECT_EQ(odd->get_subject()->get_value(), "odd date");
  EXPECT_EQ(odd->get_in_reply_to()->get_list().at(0)->get_value(), "<first@example.org>");
  // An empty section is a block of size 0 and not a missing one, so the pointer can be followed.
  EXPECT_EQ(two->get_body_data(*text)->get_size(), 0u);

  // RFC822.TEXT of an empty body, and RFC822.HEADER as the server sends them.
  const auto texts =
      client.send(*FetchCommand::create(*MessageSet::create_uid(*UID::create(second)),
                                        {FetchDataSpecifier::RFC822_HEADER, FetchDataSpecifier::RFC822_TEXT}),
                  "a001");
  keep_for_corpus(texts, "rfc822-text");
  // The shared pointer returned by get_fetch keeps the data alive after the temporary Answer is
  // gone.
  auto blocks = Answer(texts).of(ServerDataType::FETCH).at(0)->get_fetch();
  EXPECT_EQ(blocks->get<RFC822Text>(FetchDataSpecifier::RFC822_TEXT)->get_buffer()->get_size(), 0u);
  EXPECT_THAT(blocks->get<RFC822Header>(FetchDataSpecifier::RFC822_HEADER)->get_buffer()->to_string(),
              HasSubstr("Subject: odd date"));
}

// A message with an attachment and 8-bit header text.
const char* const kThird =
    "From: =?ISO-8859-1?Q?J=F6rg?= <joerg@example.org>\r\nTo: tester@example.org\r\n"
    "Subject: Pl\xc3\xa4ne\r\nMIME-Version: 1.0\r\n"
    "Content-Type: multipart/mixed; boundary=\"b1\"\r\n\r\n--b1\r\nContent-Type: text/plain\r\n\r\n"
    "see attached\r\n--b1\r\nContent-Type: application/octet-stream\r\n"
    "Content-Transfer-Encoding: base64\r\nContent-Disposition: attachment; filename=\"a.bin\"\r\n\r\n"
    "AAECAwQFBgcICQoLDA0ODxAREhMUFRYXGBkaGxwdHh8=\r\n--b1--\r\n";

// The message files of a Maildir by UID, as Dovecot's uidlist names them, with the line ends the
// server sends (a file may keep bare LFs).
std::map<uint32_t, std::string> maildir_messages(const std::string& maildir) {
  // Maps a file's base name to its path. A Maildir file gains a suffix such as ":2,S" for its
  // flags and moves from new to cur, so both directories are read and the suffix is cut off. A
  // name without a colon is kept whole, since find then gives npos.
  std::map<std::string, std::string> files;
  for (const char* sub : {"/cur", "/new"}) {
    Glib::Dir dir(maildir + sub);
    for (const auto& name : dir) files[name.substr(0, name.find(':'))] = maildir + sub + "/" + name;
  }
  std::map<uint32_t, std::string> messages;
  std::istringstream uidlist(Glib::file_get_contents(maildir + "/dovecot-uidlist"));
  std::string line;
  std::getline(uidlist, line);  // the header
  while (std::getline(uidlist, line)) {
    // The file name follows " :", after the UID and any extra fields: "2 S88 :abc" gives the base
    // "abc". A line without that mark names no file and is passed over.
    const size_t colon = line.find(" :");
    if (colon == std::string::npos) continue;
    const std::string base = line.substr(colon + 2);
    // The name is cut at the colon just as the map's keys were. at() throws if the list names a
    // file that neither directory holds, so a mismatch ends the test rather than dropping a
    // message.
    const std::string raw = Glib::file_get_contents(files.at(base.substr(0, base.find(':'))));
    std::string crlf;
    for (size_t i = 0; i < raw.size(); ++i) {
      // Adds a CR only before a bare LF: "a\nb\r\n" becomes "a\r\nb\r\n". The check for i == 0
      // comes first so that an LF at the very start does not read before the string.
      if (raw[i] == '\n' && (i == 0 || raw[i - 1] != '\r')) crlf.push_back('\r');
      crlf.push_back(raw[i]);
    }
    // stoul reads the leading digits and stops at the blank, so the rest of the line does no harm.
    messages[static_cast<uint32_t>(std::stoul(line))] = crlf;
  }
  return messages;
}

// Whole messages, as the local store fetches them: every BODY[] answer decodes to the file's bytes.
TEST(DovecotReplies, WholeMessagesDecodeToTheStoredBytes) {
  Halcyra::Test::LogCapture::install(true);
  Halcyra::Test::DovecotFixture server;
  // The three cover a body with 8-bit text, an empty body, and a multipart with a base64 part and
  // a raw 8-bit subject, all of which must come back unchanged.
  for (const char* message : {kFirst, kSecond, kThird}) server.deliver("INBOX", message);
  RecordingClient client(server);
  client.command("s", "SELECT INBOX");
  // Read once, before the fetches, because the pass without peek sets \Seen, and in a Maildir a
  // new flag renames the file.
  const auto stored = maildir_messages(server.maildir());
  ASSERT_EQ(stored.size(), 3u);

  // Peek goes first, while the flags are still untouched. The server labels the data BODY[] in
  // both passes, so the specifier made with create_peek has to match an answer that does not
  // mention the peek.
  for (bool peek : {true, false}) {
    SCOPED_TRACE(peek);
    auto whole = peek ? FetchBodyDataSpecifier::create_peek(Section::NONE, {}, -1, -1, std::nullopt)
                      : FetchBodyDataSpecifier::create(Section::NONE, {}, -1, -1, std::nullopt);
    const auto responses = client.send(
        *FetchCommand::create(*MessageSet::create_custom("1:*"), {FetchDataSpecifier::UID}, {whole}), "a001");
    keep_for_corpus(responses, peek ? "whole-peek" : "whole");
    Answer answer(responses);
    EXPECT_EQ(answer.completion()->get_status(), Status::OK);
    const auto fetches = answer.of(ServerDataType::FETCH);
    ASSERT_EQ(fetches.size(), stored.size());
    for (const auto& data : fetches) {
      auto fetched = data->get_fetch();
      // The UID ties each answer to its stored file, so the comparison does not depend on the
      // order of the answers.
      const auto uid = static_cast<uint32_t>(fetched->get<UID>(FetchDataSpecifier::UID)->get_value());
      auto bytes = fetched->get_body_data(*whole);
      // On failure the whole decoded line is printed, which shows what arrived in place of the
      // body.
      ASSERT_TRUE(bytes) << fetched->to_string();
      EXPECT_EQ(bytes->to_string(), stored.at(uid)) << uid;
    }
  }
  // Looks at the log as well, so that an item passed over with no more than a message there fails
  // the test too.
  EXPECT_FALSE(Halcyra::Test::LogCapture::contains("Skipping item"));
}

TEST(DovecotReplies, StoreCopyAppendExpungeStatusAndSearch) {
  Halcyra::Test::DovecotFixture server;
  const uint32_t first = server.deliver("INBOX", kFirst);
  const uint32_t second = server.deliver("INBOX", kSecond);
  RecordingClient client(server);
  client.command("s", "SELECT INBOX");
  // Shared by the STORE and COPY commands below, so both act on the same two messages.
  auto both = MessageSet::create_uid_range(*UID::create(first), *UID::create(second));

  // STORE answers with the new flags unless silent.
  const auto stored = client.send(
      *StoreCommand::create(*both, std::vector{MessageFlag::get_FLAGGED(), MessageFlag::get_SEEN()},
                            StoreCommandOption::ADD_FLAGS),
      "a001");
  keep_for_corpus(stored, "store");
  Answer store(stored);
  ASSERT_EQ(store.of(ServerDataType::FETCH).size(), 2u);
  EXPECT_TRUE(store.of(ServerDataType::FETCH)[0]
                  ->get_fetch()
                  ->get<MessageFlags>(FetchDataSpecifier::FLAGS)
                  ->contains(*MessageFlag::get_FLAGGED()));
  // SILENT without ADD_FLAGS removes the flag. \Flagged goes, \Seen from the step before stays,
  // and no FETCH lines come back.
  Answer silent(client.send(
      *StoreCommand::create(*both, std::vector{MessageFlag::get_FLAGGED()}, StoreCommandOption::SILENT),
      "a001"));
  EXPECT_TRUE(silent.of(ServerDataType::FETCH).empty());
  // With no answer to decode, the result is read from the server's own state.
  EXPECT_THAT(server.flags("INBOX", first), ::testing::UnorderedElementsAre("\\Seen"));

  // COPYUID, bounded by what the copy named.
  Answer copy(client.send(*CopyCommand::create(*both, *MailboxSpecifier::create("Archive")), "a001"));
  ASSERT_TRUE(copy.code(ResponseCodeType::COPYUID));
  std::shared_ptr<UIDValidity> validity;
  std::vector<std::shared_ptr<UID>> source, destination;
  copy.code(ResponseCodeType::COPYUID)->get_copyuid(validity, source, destination, 2);
  EXPECT_TRUE(validity->is_valid());
  // Must hold before the indexing below. Source and destination run in parallel: the first source
  // UID is the first message's, and the destinations are compared with what Archive really holds.
  ASSERT_EQ(source.size(), 2u);
  EXPECT_EQ(source[0]->get_value(), first);
  EXPECT_THAT(server.uids("Archive"), ElementsAre(destination[0]->get_value(), destination[1]->get_value()));

  // APPEND with flags and a date; APPENDUID names the new message.
  auto date = InternalDate::decode("05-Mar-2020 14:03:09 +0100");
  const std::string message = "Subject: appended\r\n\r\nHello\r\n";
  Answer append(client.send(
      *AppendCommand::create(*MailboxSpecifier::create("Drafts"),
                             MessageFlags::create({MessageFlag::get_DRAFT(), MessageFlag::get_SEEN()}), date,
                             Memory::StringBuffer::create(message)),
      "a001"));
  EXPECT_EQ(append.completion()->get_status(), Status::OK);
  auto appenduid = append.code(ResponseCodeType::APPENDUID);
  ASSERT_TRUE(appenduid);
  // Index 0 is the code's name and 1 the UIDVALIDITY, so the UID is at 2. Only one message was
  // appended, so the limit is 1; the result is optional and is asserted before use.
  auto new_uid = MessageSet::uid_parse(appenduid->get_as_string(2)->get_ascii(), 1);
  ASSERT_TRUE(new_uid);
  EXPECT_THAT(server.uids("Drafts"), ElementsAre((*new_uid)[0]->get_value()));
  EXPECT_THAT(server.flags("Drafts", (*new_uid)[0]->get_value()),
              ::testing::UnorderedElementsAre("\\Draft", "\\Seen"));

  // STATUS of the mailbox appended to.
  Answer status(client.send(
      *StatusCommand::create(*MailboxSpecifier::create("Drafts"), status_data_type_all()), "a001"));
  auto counts = status.of(ServerDataType::STATUS).at(0)->get_status();
  EXPECT_EQ(counts->get_mailbox()->get_name(), "Drafts");
  // The one message is the one just appended. It was stored with \Seen, so unseen is 0, and the
  // next UID is one above its own.
  EXPECT_EQ(counts->get_messages(), 1);
  EXPECT_EQ(counts->get_unseen(), 0);
  EXPECT_EQ(counts->get_uid_next()->get_value(), (*new_uid)[0]->get_value() + 1);
  EXPECT_TRUE(counts->get_uid_validity()->is_valid());

  // SEARCH with AND, OR and NOT; a word beyond ASCII goes with its charset.
  auto criteria = SearchCriteria::create(SearchCriterion::all());
  // Only the first message has the word in its body, and neither has \Draft, so the search comes
  // down to that message's UID.
  criteria->or_(*SearchCriterion::body("Zw\xc3\xb6lf"),
                *SearchCriterion::has_flag(*MessageFlag::get_DRAFT()));
  // Holds for both messages at this point; the first gets \Deleted only further down, so this
  // search has to run before that step.
  criteria->not_(*SearchCriterion::has_flag(*MessageFlag::get_DELETED()));
  Answer search(client.send(*SearchCommand::create_uid(*criteria), "a001"));
  EXPECT_EQ(search.completion()->get_status(), Status::OK) << search.completion()->to_string();
  EXPECT_THAT(search.of(ServerDataType::SEARCH).at(0)->get_search(), ElementsAre(first));
  // Both messages were delivered long after March 2020, so the date lets both through, and the UID
  // range from the second one upwards narrows the result to it.
  auto since = SearchCriteria::create(SearchCriterion::since_internaldate(*date));
  since->and_(*SearchCriterion::message_set(*MessageSet::create_uid_range_to_highest(*UID::create(second))));
  EXPECT_THAT(Answer(client.send(*SearchCommand::create_uid(*since), "a001"))
                  .of(ServerDataType::SEARCH)
                  .at(0)
                  ->get_search(),
              ElementsAre(second));

  // EXPUNGE of the first, by UID.
  client.send(*StoreCommand::create(*MessageSet::create_uid(*UID::create(first)),
                                    std::vector{MessageFlag::get_DELETED()},
                                    StoreCommandOption::ADD_FLAGS | StoreCommandOption::SILENT),
              "a001");
  Answer expunge(
      client.send(*ExpungeCommand::create_uid(*MessageSet::create_uid(*UID::create(first))), "a001"));
  // EXPUNGE reports the position in the mailbox, not the UID: the first message stood at 1.
  EXPECT_EQ(expunge.of(ServerDataType::EXPUNGE).at(0)->get_expunge()->get_value(), 1);
  // The second message moves to position 1 but keeps its UID, which is why the check uses UIDs.
  EXPECT_THAT(server.uids("INBOX"), ElementsAre(second));

  Answer create(
      client.send(*CreateCommand::create(MailboxSpecifier::create("Lists/Entw\xc3\xbcrfe")), "a001"));
  EXPECT_EQ(create.completion()->get_status(), Status::OK);
  // A new mailbox holds no messages. Asking for it by its UTF-8 name shows that the encoded name
  // in the command reached the server as meant.
  EXPECT_THAT(server.uids("Lists/Entw\xc3\xbcrfe"), ElementsAre());
}

}  // namespace
}  // namespace Mirel::Imap
