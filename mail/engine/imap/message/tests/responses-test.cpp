// Capabilities, response codes, mailbox listing, status and the typed readers of server data, over
// transcripts of server lines.
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include "mail/engine/api/folder-path.h"
#include "mail/engine/imap/api/imap-error.h"
#include "mail/engine/imap/command/list-command.h"
#include "mail/engine/imap/message/message-flags.h"
#include "mail/engine/imap/message/sequence-number.h"
#include "mail/engine/imap/message/tests/imap-error-expect.h"
#include "mail/engine/imap/message/tests/transcript.h"
#include "mail/engine/imap/message/uid-validity.h"
#include "mail/engine/imap/message/uid.h"
#include "mail/engine/imap/parameter/atom-parameter.h"
#include "mail/engine/imap/response/capabilities.h"
#include "mail/engine/imap/response/mailbox-information.h"
#include "mail/engine/imap/response/response-code-type.h"
#include "mail/engine/imap/response/status-data-type.h"
#include "mail/engine/imap/response/status-data.h"
#include "tests/support/log-capture.h"

namespace Mirel::Imap {
namespace {

using Test::server_data;
using Test::status_response;
using ::testing::ElementsAre;
using ::testing::HasSubstr;

using Test::imap_error;

// Reads one status line through `status_response`, which throws when the line parses as another
// kind of response, and hands back its bracketed code. Callers dereference the result straight
// away, so a line given here must carry a code; the expectation prints the line when it does not.
// Tagged and untagged lines both work.
std::shared_ptr<ResponseCode> code_of(const std::string& line) {
  auto status = status_response(line);
  EXPECT_TRUE(status->get_response_code()) << line;
  return status->get_response_code();
}

TEST(Capabilities, NamesSettingsAndRevisions) {
  // The counter is passed by reference: each call stamps the result with the current value and
  // then advances it. Here 5 goes to the first set and 6 to the second, leaving 7.
  int revision = 5;
  auto caps = server_data("* CAPABILITY IMAP4rev1 AUTH=PLAIN AUTH=LOGIN idle starttls COMPRESS=DEFLATE\r\n")
                  ->get_capabilities(revision);
  EXPECT_EQ(caps->get_revision(), 5);
  EXPECT_EQ(revision, 6);
  // The two AUTH entries share one name and differ only in their settings. Names keep the spelling
  // the server sent, while the lookups below ignore case, so `idle` satisfies `supports_idle` and
  // `plain` matches PLAIN.
  EXPECT_THAT(caps->get_all_names(),
              ::testing::UnorderedElementsAre("IMAP4rev1", "AUTH", "idle", "starttls", "COMPRESS"));
  EXPECT_TRUE(caps->supports_idle());
  EXPECT_TRUE(caps->has_capability(Capabilities::STARTTLS));
  EXPECT_TRUE(caps->has_setting("AUTH", std::string("plain")));
  EXPECT_TRUE(caps->has_setting(Capabilities::COMPRESS, std::string(Capabilities::DEFLATE_SETTING)));
  EXPECT_FALSE(caps->supports_uidplus());

  // A capability sent without "=" has no setting: asking for DEFLATE fails, and asking with
  // `nullopt` matches the bare name.
  auto bare = server_data("* CAPABILITY COMPRESS\r\n")->get_capabilities(revision);
  EXPECT_FALSE(bare->has_setting("COMPRESS", std::string("DEFLATE")));
  EXPECT_TRUE(bare->has_setting("COMPRESS", std::nullopt));
  EXPECT_EQ(bare->get_revision(), 6);
  EXPECT_EQ(revision, 7);

  // A set built directly takes its revision from the caller, and that number is what `to_string`
  // prints after the "#".
  auto idle = Capabilities::create(3);
  idle->add_parameter(*AtomParameter::create("IDLE"));
  EXPECT_EQ(idle->to_string(), "#3: IDLE");
  EXPECT_FALSE(idle->add_parameter(*AtomParameter::create("")));
}

TEST(ResponseCodes, TypedGettersReadTheirCodes) {
  // The code type holds two forms of its name: the server's spelling for output and a lowercased
  // one for comparison. That is why `UidNext` is still found by `get_uid_next`.
  auto uidnext = code_of("* OK [UidNext 4392] Predicted next UID\r\n");
  EXPECT_EQ(uidnext->get_uid_next()->get_value(), 4392);
  EXPECT_EQ(uidnext->get_response_code_type()->get_original(), "UidNext");
  EXPECT_EQ(uidnext->get_response_code_type()->get_value(), "uidnext");
  // Each typed getter is tied to its own code; calling the wrong one throws INVALID and quotes the
  // code that was really there.
  EXPECT_EQ(imap_error(Error::INVALID, [&] { uidnext->get_unseen(); }), "Not UNSEEN: [UidNext 4392]");

  // 3857529045 is above 2147483647, so this value would be damaged by any step that went through a
  // signed 32-bit integer.
  EXPECT_EQ(code_of("* OK [UIDVALIDITY 3857529045] UIDs valid\r\n")->get_uid_validity()->get_value(),
            3857529045);
  EXPECT_EQ(code_of("* OK [UNSEEN 12] first unseen\r\n")->get_unseen(), 12);
  // A negative count is raised to 0 instead of being rejected.
  EXPECT_EQ(code_of("* OK [UNSEEN -3] odd\r\n")->get_unseen(), 0);

  auto flags = code_of("* OK [PERMANENTFLAGS (\\Deleted \\Seen \\*)] Limited\r\n")->get_permanent_flags();
  EXPECT_TRUE(flags->contains(*MessageFlag::get_ALLOWS_NEW()));
  EXPECT_TRUE(flags->contains(*MessageFlag::get_DELETED()));

  // One counter serves all three calls below: the first set takes 1, the second 2 and the third 3.
  // A CAPABILITY code that lists nothing still gives a set and still uses up a revision.
  int revision = 1;
  auto caps = code_of("* OK [CAPABILITY IMAP4rev1 IDLE] ready\r\n")->get_capabilities(revision);
  EXPECT_TRUE(caps->supports_idle());
  EXPECT_EQ(code_of("* OK [CAPABILITY] none\r\n")->get_capabilities(revision)->get_revision(), 2);
  EXPECT_TRUE(code_of("* OK [CAPABILITY] none\r\n")->get_capabilities(revision)->is_empty());

  auto read_only = code_of("a1 OK [READ-ONLY] EXAMINE completed\r\n");
  EXPECT_TRUE(read_only->get_response_code_type()->is_value(ResponseCodeType::READONLY));
  EXPECT_TRUE(
      code_of("a1 OK [APPENDUID 38505 3955] done\r\n")->get_response_code_type()->is_value("appenduid"));
  EXPECT_EQ(code_of("* OK [UIDVALIDITY 5] x\r\n")->to_string(), "[UIDVALIDITY 5]");
}

// The sets expand in the order written, so 304,319:320 becomes 304, 319, 320 and pairs by position
// with 3956, 3957, 3958. The last argument here equals the number of UIDs in each set.
TEST(ResponseCodes, CopyuidStoresAllThreeOrNothing) {
  std::shared_ptr<UIDValidity> validity;
  std::vector<std::shared_ptr<UID>> source, destination;
  code_of("a2 OK [COPYUID 38505 304,319:320 3956:3958] Done\r\n")
      ->get_copyuid(validity, source, destination, 3);
  EXPECT_EQ(validity->get_value(), 38505);
  // This has to be an ASSERT: it ends the test before `source[2]` is read from a vector that may
  // be too short.
  ASSERT_EQ(source.size(), 3u);
  EXPECT_EQ(source[2]->get_value(), 320);
  EXPECT_EQ(destination[0]->get_value(), 3956);

  // Three ways to fail: a validity that is not a number, a missing destination set, and ranges
  // that would expand to over four billion UIDs when 10 is passed as the last argument.
  for (const char* line : {"a2 OK [COPYUID abc 1 2] x\r\n", "a2 OK [COPYUID 5 1] x\r\n",
                           "a2 OK [COPYUID 5 1:4294967295 1:4294967295] x\r\n"}) {
    // Fresh outputs on each pass, so the checks after the throw show that this line stored
    // nothing, not even a validity or source set that was readable on its own.
    std::shared_ptr<UIDValidity> v;
    std::vector<std::shared_ptr<UID>> s, d;
    EXPECT_THROW(code_of(line)->get_copyuid(v, s, d, 10), Glib::Error) << line;
    EXPECT_FALSE(v);
    EXPECT_TRUE(s.empty() && d.empty());
  }
}

TEST(ResponseCodes, ACodeNameThatCannotBeAnAtomIsRefused) {
  EXPECT_EQ(imap_error(Error::INVALID, [] { ResponseCodeType::create("has space"); }),
            "\"has space\" cannot be represented as a ResponseCodeType");
  // A quoted string with a space still parses as a code, and the failure comes only when a typed
  // getter looks at its name. A list in the name's place is a different failure, TYPE_ERROR,
  // because it is not a string at all.
  auto quoted = code_of("* OK [\"odd name\" 5] x\r\n");
  imap_error(Error::INVALID, [&] { quoted->get_uid_next(); });
  auto listed = code_of("* OK [(A) 5] x\r\n");
  imap_error(Error::TYPE_ERROR, [&] { listed->get_response_code_type(); });
  // Equality and hash must ignore case together, or equal types would land in different buckets of
  // a hash container. Output still uses the spelling the type was created with.
  auto a = ResponseCodeType::create("ALERT"), b = ResponseCodeType::create("alert");
  EXPECT_TRUE(a->equal_to(*b));
  EXPECT_EQ(a->hash(), b->hash());
  EXPECT_EQ(a->to_parameter()->to_string(), "ALERT");
}

TEST(MailboxListing, XlistOfInboxTakesTheCanonicalNameOnlyWhenAsked) {
  // The same parsed line is decoded several times below, which works because decoding leaves it
  // unchanged. The flag decides only the name: true turns `Inbox` into `INBOX`, false keeps it,
  // and `get_is_inbox` holds even for the kept spelling.
  auto line = server_data("* XLIST (\\HasNoChildren \\Inbox) \"/\" \"Inbox\"\r\n");
  auto canonical = MailboxInformation::decode(*line, true);
  EXPECT_EQ(canonical->get_mailbox()->get_name(), "INBOX");
  EXPECT_EQ(canonical->get_delim(), "/");
  EXPECT_EQ(canonical->get_attrs()->get_size(), 2);
  EXPECT_EQ(canonical->get_attrs()->get_special_folder_type(), SpecialFolderType::INBOX);
  auto as_sent = MailboxInformation::decode(*line, false);
  EXPECT_EQ(as_sent->get_mailbox()->get_name(), "Inbox");
  EXPECT_TRUE(as_sent->get_mailbox()->get_is_inbox());
  // `get_list` gives the same name as decoding with the flag set to true.
  EXPECT_EQ(line->get_list()->get_mailbox()->get_name(), "INBOX");
  // The server's own spelling becomes the canonical INBOX root of the path.
  auto path = as_sent->get_path(as_sent->get_mailbox());
  EXPECT_EQ(path->get_basename(), "INBOX");
}

TEST(MailboxListing, PathsSplitAtTheLinesDelimiter) {
  // The delimiter comes from the line itself, here ".", so INBOX.Lists.Work becomes the root
  // INBOX, then Lists, then Work.
  auto nested = MailboxInformation::decode(*server_data("* LIST () \".\" \"INBOX.Lists.Work\"\r\n"), true);
  auto path = nested->get_path(MailboxSpecifier::get_inbox());
  EXPECT_EQ(path->get_basename(), "Work");
  EXPECT_EQ(path->get_parent()->get_basename(), "Lists");
  EXPECT_EQ(path->get_parent()->get_parent()->get_basename(), "INBOX");
  // With a NIL delimiter there is nothing to split at: the slash stays part of the name and the
  // whole of `a/b` is a single root folder.
  auto flat = MailboxInformation::decode(*server_data("* LIST () NIL \"a/b\"\r\n"), true);
  EXPECT_TRUE(flat->get_path(nullptr)->is_root());
  EXPECT_EQ(flat->get_path(nullptr)->get_basename(), "a/b");
}

TEST(MailboxListing, DelimitersAttributesAndOddLines) {
  auto nil = MailboxInformation::decode(*server_data("* LIST () NIL \"a/b\"\r\n"), true);
  EXPECT_EQ(nil->get_delim(), std::nullopt);
  EXPECT_EQ(nil->get_mailbox()->get_name(), "a/b");
  EXPECT_EQ(MailboxInformation::decode(*server_data("* LIST () \"\" x\r\n"), true)->get_delim(),
            std::nullopt);

  Halcyra::Test::LogCapture::install(true);
  // The nested list among the attributes is dropped and the rest of the line survives, so three
  // items give a size of 2 and `\Sent` still decides the folder type.
  auto nested =
      MailboxInformation::decode(*server_data("* LIST (\\Marked (odd) \\Sent) \"/\" Sent\r\n"), true);
  EXPECT_EQ(nested->get_attrs()->get_size(), 2);
  EXPECT_EQ(nested->get_attrs()->get_special_folder_type(), SpecialFolderType::SENT);

  // The same LSUB line fails differently by entry point: `decode` throws PARSE_ERROR, while
  // `get_list` throws INVALID.
  EXPECT_THAT(imap_error(Error::PARSE_ERROR,
                         [] { MailboxInformation::decode(*server_data("* LSUB () \"/\" Sent\r\n"), true); }),
              HasSubstr("Not LIST or XLIST data: * LSUB"));
  imap_error(Error::INVALID, [] { server_data("* LSUB () \"/\" Sent\r\n")->get_list(); });
  // A line that ends before the mailbox name is refused with TYPE_ERROR.
  imap_error(Error::TYPE_ERROR,
             [] { MailboxInformation::decode(*server_data("* LIST () \"/\"\r\n"), true); });

  // Modified UTF-7 names are decoded.
  auto utf7 = MailboxInformation::decode(*server_data("* LIST () \"/\" \"Entw&APw-rfe\"\r\n"), true);
  // `&APw-` carries U+00FC, which is the bytes C3 BC in UTF-8. The `\xbc` escape ends by itself
  // because the following "r" is not a hex digit.
  EXPECT_EQ(utf7->get_mailbox()->get_name(), "Entw\xc3\xbcrfe");
  EXPECT_EQ(utf7->to_string(), "Entw\xc3\xbcrfe/");
}

TEST(MailboxListing, SpecialFolderTypesAndNoSelect) {
  using Type = SpecialFolderType;
  // Where a row holds two attributes, the expected type is that of the first one listed. Other
  // rows cover different names for one type, such as `\Starred` and `\Flagged`, and case, such as
  // `\ALLMAIL` and `\drafts`.
  struct Case {
    const char* attrs;
    Type type;
  } cases[] = {
      {"", Type::NONE},
      {"\\Inbox \\Trash", Type::INBOX},
      {"\\Starred \\Important", Type::FLAGGED},
      {"\\All \\Archive", Type::ALL_MAIL},
      {"\\Junk", Type::SPAM},
      {"\\Flagged", Type::FLAGGED},
      {"\\Archive", Type::ARCHIVE},
      {"\\ALLMAIL", Type::ALL_MAIL},
      {"\\drafts", Type::DRAFTS},
  };
  for (const auto& c : cases)
    EXPECT_EQ(MailboxAttributes::deserialize(std::string(c.attrs))->get_special_folder_type(), c.type)
        << c.attrs;
  EXPECT_TRUE(MailboxAttributes::deserialize(std::string("\\NOSELECT"))->get_is_no_select());
  // A mailbox that does not exist cannot be selected either, so `\NonExistent` counts as no-select
  // too.
  EXPECT_TRUE(MailboxAttributes::deserialize(std::string("\\NonExistent"))->get_is_no_select());
  EXPECT_FALSE(MailboxAttributes::deserialize(std::string("\\noinferiors"))->get_is_no_select());
  EXPECT_FALSE(MailboxAttributes::create()->get_is_no_select());
  // The doubled space counts: two names with two spaces between them give a size of 3, so runs of
  // spaces are not merged.
  EXPECT_EQ(MailboxAttributes::deserialize(std::string("\\a  \\b"))->get_size(), 3);
  EXPECT_EQ(MailboxAttributes::deserialize(std::nullopt)->get_size(), 0);
}

TEST(MailboxListing, ListCommandsInTheirWireForms) {
  auto all = MailboxSpecifier::create("*");
  auto special = ListReturnParameter::create();
  special->add_special_use();
  // The boolean picks the verb, `list` for false and `xlist` for true. The return clause appears
  // only when something was added to the parameter, as the second command shows.
  auto list = ListCommand::create(*all, false, special);
  EXPECT_EQ(Imap::Test::wire(*list), "a001 list \"\" \"*\" return (special-use)\r\n");
  auto xlist = ListCommand::create(*MailboxSpecifier::get_inbox(), true, ListReturnParameter::create());
  EXPECT_EQ(Imap::Test::wire(*xlist), "a001 xlist \"\" INBOX\r\n");
  // The mailbox name is encoded to modified UTF-7 on its way out, while the `%` wildcard passes
  // through unchanged.
  auto wild = ListCommand::create_wildcarded("Lists", *MailboxSpecifier::create("Entw\xc3\xbcrfe/%"), false);
  EXPECT_EQ(Imap::Test::wire(*wild), "a001 list Lists \"Entw&APw-rfe/%\"\r\n");
}

TEST(StatusData, PairsDecodeAndBadPairsAreSkipped) {
  auto status = server_data("* STATUS INBOX (MESSAGES 10 UNSEEN 2)\r\n")->get_status();
  EXPECT_EQ(status->get_mailbox()->get_name(), "INBOX");
  EXPECT_EQ(status->get_messages(), 10);
  EXPECT_EQ(status->get_unseen(), 2);
  // An item the server did not send reads as -1 for a count and as a null pointer for a UID or
  // validity; `to_string` shows the latter as "(none)".
  EXPECT_EQ(status->get_recent(), -1);
  EXPECT_FALSE(status->get_uid_next());
  EXPECT_EQ(status->to_string(), "INBOX/10/UIDNEXT=(none)/UIDVALIDITY=(none)");

  Halcyra::Test::LogCapture::install(true);
  // Items are read in name and value pairs, and an unknown name costs only its own pair: UNSEEN
  // after it is still read. The log gives the zero-based positions of the pair, 2/3 for
  // HIGHESTMODSEQ and its 3.
  auto odd = StatusData::decode(*server_data("* STATUS INBOX (MESSAGES 10 HIGHESTMODSEQ 3 UNSEEN 2)\r\n"));
  EXPECT_EQ(odd->get_messages(), 10);
  EXPECT_EQ(odd->get_unseen(), 2);
  EXPECT_TRUE(
      Halcyra::Test::LogCapture::contains("Bad value at 2/3 in STATUS response", G_LOG_LEVEL_MESSAGE));
  // A name without a value is a bad pair as well, reported at 0/1 although position 1 does not
  // exist.
  auto only_word = StatusData::decode(*server_data("* STATUS INBOX (MESSAGES)\r\n"));
  EXPECT_EQ(only_word->get_messages(), -1);
  EXPECT_TRUE(Halcyra::Test::LogCapture::contains("Bad value at 0/1 in STATUS response"));
  // Out-of-range values are bent, not refused: 99999999999 stops at 2147483647, and RECENT -5
  // becomes -1, the same as not sent. UIDNEXT 0 is no valid UID and gives null, yet the pair after
  // it is still read.
  auto clamped = StatusData::decode(
      *server_data("* STATUS x (MESSAGES 99999999999 RECENT -5 UIDNEXT 0 UIDVALIDITY 7)\r\n"));
  EXPECT_EQ(clamped->get_messages(), 2147483647);
  EXPECT_EQ(clamped->get_recent(), -1);
  EXPECT_FALSE(clamped->get_uid_next());
  EXPECT_EQ(clamped->get_uid_validity()->get_value(), 7);
  EXPECT_EQ(clamped->to_string(), "x/2147483647/UIDNEXT=(none)/UIDVALIDITY=7");

  EXPECT_EQ(status_data_type_from_parameter(*AtomParameter::create("UidNext")), StatusDataType::UIDNEXT);
  imap_error(Error::PARSE_ERROR, [] { status_data_type_from_parameter(*AtomParameter::create("size")); });
  // The count covers MESSAGES, RECENT, UIDNEXT, UIDVALIDITY and UNSEEN; a newly supported item has
  // to raise it.
  EXPECT_EQ(status_data_type_all().size(), 5u);
}

TEST(TypedServerData, EachReaderWantsItsKind) {
  EXPECT_EQ(server_data("* 23 EXISTS\r\n")->get_exists(), 23);
  // A negative count becomes 0, but a word where the number belongs throws INVALID.
  EXPECT_EQ(server_data("* -1 EXISTS\r\n")->get_exists(), 0);
  imap_error(Error::INVALID, [] { server_data("* x EXISTS\r\n")->get_exists(); });
  EXPECT_EQ(server_data("* 5 RECENT\r\n")->get_recent(), 5);
  EXPECT_EQ(server_data("* 3 EXPUNGE\r\n")->get_expunge()->get_value(), 3);
  // Sequence numbers start at 1, so 0 is refused here, unlike the counts above, which are clamped.
  EXPECT_EQ(imap_error(Error::INVALID, [] { server_data("* 0 EXPUNGE\r\n")->get_expunge(); }),
            "Invalid sequence number 0");
  // The kind is checked before the number is used: this line has a valid leading 1 but is still
  // refused, and the message repeats it without its CR LF.
  EXPECT_EQ(imap_error(Error::INVALID, [] { server_data("* 1 FETCH (UID 4)\r\n")->get_exists(); }),
            "Not EXISTS data: * 1 FETCH (UID 4)");
  EXPECT_THAT(server_data("* SEARCH 2 10\r\n")->get_search(), ElementsAre(2, 10));
  // A search without matches is a normal answer and gives an empty list, not an error.
  EXPECT_THAT(server_data("* SEARCH\r\n")->get_search(), ElementsAre());
  auto flags = server_data("* FLAGS (\\Answered \\Flagged \\Deleted \\Seen \\Draft)\r\n")->get_flags();
  EXPECT_EQ(flags->get_size(), 5);
  // Identical lines still advance the counter once each, 1 to 2 to 3; the contents are not
  // compared with the previous set.
  int revision = 1;
  server_data("* CAPABILITY IMAP4rev1\r\n")->get_capabilities(revision);
  server_data("* CAPABILITY IMAP4rev1\r\n")->get_capabilities(revision);
  EXPECT_EQ(revision, 3);
}

}  // namespace
}  // namespace Mirel::Imap
