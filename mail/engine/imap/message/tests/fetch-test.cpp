// FETCH requests and the decoding of FETCH answers, over transcripts.
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include "mail/engine/common/logging.h"
#include "mail/engine/imap/api/imap-error.h"
#include "mail/engine/imap/command/fetch-command.h"
#include "mail/engine/imap/message/envelope.h"
#include "mail/engine/imap/message/internal-date.h"
#include "mail/engine/imap/message/message-flags.h"
#include "mail/engine/imap/message/message-set.h"
#include "mail/engine/imap/message/rfc822-values.h"
#include "mail/engine/imap/message/sequence-number.h"
#include "mail/engine/imap/message/tests/imap-error-expect.h"
#include "mail/engine/imap/message/tests/transcript.h"
#include "mail/engine/imap/message/uid.h"
#include "mail/engine/imap/parameter/atom-parameter.h"
#include "mail/engine/imap/parameter/list-parameter.h"
#include "mail/engine/imap/parameter/nil-parameter.h"
#include "mail/engine/imap/parameter/quoted-string-parameter.h"
#include "mail/engine/imap/response/fetch-data-decoder.h"
#include "mail/engine/imap/response/fetched-data.h"
#include "mail/engine/memory/string-buffer.h"
#include "mail/engine/util/util-ascii.h"
#include "tests/support/log-capture.h"

namespace Mirel::Imap {
namespace {

using Imap::Test::server_data;
using Section = FetchBodyDataSpecifier::SectionPart;
using ::testing::ElementsAre;
using ::testing::HasSubstr;

using Test::imap_error;

// Wraps the text in an atom and hands it to the reader of server labels. A malformed label raises
// out of this helper, which MalformedLabelsFailWithTheirReason relies on to catch the error.
std::shared_ptr<FetchBodyDataSpecifier> label(const std::string& text) {
  return FetchBodyDataSpecifier::deserialize_response(*AtomParameter::create(text));
}

// The size is what counts here: the tests pass 100, 5000 and 10000 bytes to see which decoders
// take a literal of that length. The fill byte matters only where the content must not be readable
// as text.
std::shared_ptr<LiteralParameter> literal_of(size_t size, char fill = 'x') {
  return LiteralParameter::create(Memory::StringBuffer::create(std::string(size, fill)));
}

// A single item is written bare, while two items, or none, are written as a parenthesised list.
// The expected strings hold the complete line with its tag and CR LF, so a change in spacing or
// case shows up too.
TEST(FetchCommand, ItemsTravelBareAloneAndListedOtherwise) {
  auto uids = MessageSet::create_uid_custom("3:5,7");
  // The set decides the verb: one made of UIDs gives "uid fetch", and the sequence number set
  // further down gives a plain "fetch".
  EXPECT_EQ(
      Imap::Test::wire(*FetchCommand::create(*uids, {FetchDataSpecifier::UID, FetchDataSpecifier::FLAGS})),
      "a001 uid fetch 3:5,7 (uid flags)\r\n");
  EXPECT_EQ(Imap::Test::wire(*FetchCommand::create_data_type(*uids, FetchDataSpecifier::UID)),
            "a001 uid fetch 3:5,7 uid\r\n");
  // The two -1 arguments mean that no byte range is asked for, so no "<start.count>" follows the
  // section.
  auto text = FetchBodyDataSpecifier::create_peek(Section::TEXT, {}, -1, -1, std::nullopt);
  auto seq = MessageSet::create(*SequenceNumber::create(2));
  EXPECT_EQ(Imap::Test::wire(*FetchCommand::create_body_data_type(*seq, text)),
            "a001 fetch 2 body.peek[text]\r\n");
  // Data items are written before body items, whatever their number. The command also keeps the
  // two kinds apart, so that the caller can later match the answer against what was asked for.
  auto both = FetchCommand::create(*seq, {FetchDataSpecifier::RFC822_SIZE}, {text});
  EXPECT_EQ(Imap::Test::wire(*both), "a001 fetch 2 (rfc822.size body.peek[text])\r\n");
  EXPECT_THAT(both->get_for_data_types(), ElementsAre(FetchDataSpecifier::RFC822_SIZE));
  EXPECT_EQ(both->get_for_body_data_specifiers().size(), 1u);
  // No items at all still gives a well-formed list, "()", and not a line that ends after the set.
  EXPECT_EQ(Imap::Test::wire(*FetchCommand::create(*seq, {})), "a001 fetch 2 ()\r\n");
}

// The words are matched without regard to case, since a server may answer in another case than the
// one the request used.
TEST(FetchDataSpecifier, WordsAreReadInAnyCase) {
  EXPECT_EQ(fetch_data_specifier_from_parameter(*AtomParameter::create("RFC822.SIZE")),
            FetchDataSpecifier::RFC822_SIZE);
  EXPECT_EQ(fetch_data_specifier_from_parameter(*AtomParameter::create("Rfc822.Size")),
            FetchDataSpecifier::RFC822_SIZE);
  // An unknown word is an error here and is quoted back as it was received. FetchedData skips such
  // items, as OneBadItemNeverHidesTheMessage checks, so one unknown name does not end the decoding
  // of a line.
  EXPECT_EQ(imap_error(Error::PARSE_ERROR,
                       [] { fetch_data_specifier_from_parameter(*AtomParameter::create("X-GM-MSGID")); }),
            "\"X-GM-MSGID\" is not a valid fetch-command data item");
  // BODYSTRUCTURE is a known word without a decoder, so a caller must check for null before it
  // decodes. That is also why the item is missing from the data map in
  // TrailingNamesSkippedItemsAndCombining.
  EXPECT_EQ(fetch_data_specifier_get_decoder(FetchDataSpecifier::BODYSTRUCTURE), nullptr);
  EXPECT_EQ(fetch_data_specifier_nick(FetchDataSpecifier::RFC822_HEADER), std::string("rfc822-header"));
}

// One specifier has two written forms. The request form may carry ".peek" and a byte count; the
// response form has neither, because a server's label does not repeat them.
TEST(FetchBodyDataSpecifier, RequestAndResponseForms) {
  // The names are trimmed, lowercased, sorted and freed of duplicates and empty entries: "
  // Subject", "From", "from" and "" leave just "from" and "subject". This normal form is what lets
  // two specifiers be compared whatever the order of their names.
  auto names = FetchBodyDataSpecifier::create_peek(Section::HEADER_FIELDS, {}, -1, -1,
                                                   std::vector<std::string>{" Subject", "From", "from", ""});
  EXPECT_EQ(names->serialize_request(), "body.peek[header.fields (from subject)]");
  EXPECT_EQ(names->serialize_response(), "body[header.fields (from subject)]");
  // Start 0 and count 128 are written "<0.128>" in the request but "<0>" in the response form. A
  // start of 0 is therefore a real range, and only a negative start means none.
  auto partial = FetchBodyDataSpecifier::create_peek(Section::NONE, {1}, 0, 128, std::nullopt);
  EXPECT_EQ(partial->serialize_request(), "body.peek[1]<0.128>");
  EXPECT_EQ(partial->serialize_response(), "body[1]<0>");
  // With a part number, the section word follows it after a dot: part 1 and MIME give "1.mime".
  EXPECT_EQ(
      FetchBodyDataSpecifier::create_peek(Section::MIME, {1}, -1, -1, std::nullopt)->serialize_request(),
      "body.peek[1.mime]");
  EXPECT_EQ(FetchBodyDataSpecifier::create(Section::NONE, {1, 2}, -1, -1, std::nullopt)->serialize_request(),
            "body[1.2]");

  // The label the server uses equals the request, whatever the names' case and order, and the blank.
  auto answer = FetchBodyDataSpecifier::deserialize_response(
      *AtomParameter::create("BODY[HEADER.FIELDS (\"From\" SUBJECT)]"));
  // The label quotes one name and writes the other in capitals. Both come out bare and in lower
  // case, in the same order as the normalised request.
  EXPECT_EQ(answer->get_section_part(), Section::HEADER_FIELDS);
  EXPECT_THAT(*answer->get_field_names(), ElementsAre("from", "subject"));
  EXPECT_TRUE(answer->equal_to(*names));
  // This changes the specifier in place, and only the blank before the name list goes away in what
  // it writes. Equality and hash must not move with it, or an answer could no longer be looked up
  // by the request that caused it.
  names->omit_request_header_fields_space();
  EXPECT_EQ(names->serialize_request(), "body.peek[header.fields(from subject)]");
  EXPECT_TRUE(answer->equal_to(*names));
  EXPECT_EQ(answer->hash(), names->hash());
  // The label has no count and still equals the request for 128 bytes. Equality therefore can't
  // take the count into account: two requests that differ only in their count would be equal as
  // well.
  EXPECT_TRUE(label("BODY[1]<0>")->equal_to(*partial));

  // The leading numbers are the path to the nested part, and the first piece that is no number
  // names the section: "1.2.TEXT" gives the path 1, 2 and the section TEXT.
  auto nested = label("BODY[1.2.TEXT]<100>");
  EXPECT_THAT(nested->get_part_number(), ElementsAre(1, 2));
  EXPECT_EQ(nested->get_section_part(), Section::TEXT);
  EXPECT_EQ(nested->get_subset_start(), 100);

  // This test tells body items from plain data words such as RFC822 before either reader is tried.
  // It has to accept the peek form and lower case too.
  EXPECT_TRUE(
      FetchBodyDataSpecifier::is_fetch_body_data_specifier(*AtomParameter::create("BODY.PEEK[TEXT]")));
  EXPECT_TRUE(FetchBodyDataSpecifier::is_fetch_body_data_specifier(*AtomParameter::create("body[1]")));
  EXPECT_FALSE(FetchBodyDataSpecifier::is_fetch_body_data_specifier(*AtomParameter::create("RFC822")));
}

// Every form the type writes, the whole message's empty section included, reads back as the same
// item, as the server's label or echoed as the request was written.
TEST(FetchBodyDataSpecifier, EveryWrittenFormReadsBack) {
  const std::vector<std::string> names = {"From", "Subject"};
  // The table mixes peek and plain reads, empty and nested part numbers, a start of 0 and one
  // above it, and names in capitals. The two entries with a range matter most, since their request
  // form holds a count and their response form does not.
  const std::shared_ptr<FetchBodyDataSpecifier> specifiers[] = {
      FetchBodyDataSpecifier::create_peek(Section::NONE, {}, -1, -1, std::nullopt),
      FetchBodyDataSpecifier::create(Section::NONE, {}, -1, -1, std::nullopt),
      FetchBodyDataSpecifier::create_peek(Section::NONE, {}, 0, 1024, std::nullopt),
      FetchBodyDataSpecifier::create_peek(Section::TEXT, {}, -1, -1, std::nullopt),
      FetchBodyDataSpecifier::create_peek(Section::NONE, {2}, -1, -1, std::nullopt),
      FetchBodyDataSpecifier::create(Section::MIME, {1, 2}, -1, -1, std::nullopt),
      FetchBodyDataSpecifier::create_peek(Section::HEADER_FIELDS_NOT, {}, -1, -1, names),
      FetchBodyDataSpecifier::create_peek(Section::HEADER, {3}, 10, 20, std::nullopt),
  };
  for (const auto& specifier : specifiers) {
    // Three spellings are read for each specifier: the label as written here, the request echoed
    // back, and the label in capitals as many servers send it.
    for (const std::string& form : {specifier->serialize_response(), specifier->serialize_request(),
                                    Ascii::strup(specifier->serialize_response())}) {
      SCOPED_TRACE(form);
      auto read = label(form);
      // Equality alone might pass by ignoring a field, so section, part number and start are
      // compared one by one as well. The count is left out, because the response form cannot give
      // it back.
      EXPECT_TRUE(read->equal_to(*specifier));
      EXPECT_EQ(read->get_section_part(), specifier->get_section_part());
      EXPECT_EQ(read->get_part_number(), specifier->get_part_number());
      EXPECT_EQ(read->get_subset_start(), specifier->get_subset_start());
    }
  }
}

// The messages repeat the label as it was received, so that a log shows what the server sent. An
// unknown section word is the exception: it is reported in lower case, "FOO" as "foo", because it
// is lowercased before the lookup.
TEST(FetchBodyDataSpecifier, MalformedLabelsFailWithTheirReason) {
  // The pairs follow the label from its outside inwards: brackets, section word, octet range,
  // header names, and last whether names and section fit together. "()" fails as malformed, while
  // "(  )" passes that step, yields no names and then fails the fit with HEADER.FIELDS.
  struct Case {
    const char* text;
    const char* message;
  } cases[] = {
      {"BODY[TEXT", "BODY[TEXT is not a FETCH body data type"},
      {"BODY.PEEK", "BODY.PEEK is not a FETCH body data type"},
      {"BODY[1.FOO]", "Invalid SectionPart name \"foo\""},
      {"BODY[TEXT]<x>", "Improperly formed octet \"<x>\" in BODY[TEXT]<x>"},
      {"BODY[TEXT]<-5>", "Invalid octet count -5 in BODY[TEXT]<-5>"},
      {"BODY[(FROM)]", "BODY[(FROM)]: malformed part/header names"},
      {"BODY[HEADER.FIELDS ()]", "BODY[HEADER.FIELDS ()]: malformed part/header names"},
      // Names that do not fit the section are the server's error, never a crash.
      {"BODY[TEXT (FROM)]", "BODY[TEXT (FROM)]: header names do not fit section \"text\""},
      {"BODY[HEADER.FIELDS]", "BODY[HEADER.FIELDS]: header names do not fit section \"header.fields\""},
      {"BODY[HEADER.FIELDS (  )]",
       "BODY[HEADER.FIELDS (  )]: header names do not fit section \"header.fields\""},
  };
  // imap_error checks the error code and returns the text, so a label that raises nothing, or
  // raises another code, fails the case as well.
  for (const auto& c : cases)
    EXPECT_EQ(imap_error(Error::PARSE_ERROR, [&] { label(c.text); }), c.message) << c.text;
}

// The decoders are called directly here. Through FetchedData a failing item would be left out of
// the result and its error would not reach the test.
TEST(FetchDataDecoder, KindsAndValues) {
  UIDDecoder uid;
  // decode returns the base type, and the cast gives null when the decoder makes another kind of
  // value.
  EXPECT_EQ(std::dynamic_pointer_cast<UID>(uid.decode(AtomParameter::create("4021")))->get_value(), 4021);
  // A number outside the valid range and a word that is no number both give INVALID, unlike a
  // parameter of the wrong kind, which gives TYPE_ERROR.
  EXPECT_EQ(imap_error(Error::INVALID, [&] { uid.decode(AtomParameter::create("0")); }), "Invalid UID 0");
  imap_error(Error::INVALID, [&] { uid.decode(AtomParameter::create("abc")); });
  // A small literal is tried as a string; a large one is refused without being copied.
  EXPECT_EQ(std::dynamic_pointer_cast<UID>(
                uid.decode(LiteralParameter::create(Memory::StringBuffer::create("4021"))))
                ->get_value(),
            4021);
  // 5000 bytes are past what is tried as a string, so the error names the kind of parameter and
  // not its content.
  EXPECT_EQ(imap_error(Error::TYPE_ERROR, [&] { uid.decode(literal_of(5000)); }),
            "uid does not accept a literal parameter");

  MessageFlagsDecoder flags;
  // An empty list is a message without flags: the result is a set of size 0, not null.
  EXPECT_EQ(std::dynamic_pointer_cast<MessageFlags>(flags.decode(ListParameter::create()))->get_size(), 0);
  // A negative size is raised to 0 instead of failing, so code that adds up sizes never meets a
  // negative one.
  EXPECT_EQ(std::dynamic_pointer_cast<RFC822Size>(RFC822SizeDecoder().decode(AtomParameter::create("-5")))
                ->get_value(),
            0);

  // A header block must be accepted at both sizes, the one small enough to be tried as a string
  // and the one that is not. The byte 0xff is neither ASCII nor valid UTF-8, so a detour through
  // text that altered or refused it would show up here.
  RFC822HeaderDecoder header;
  for (size_t size : {size_t{100}, size_t{10000}}) {
    // The assertion guards the line after it: a null block would otherwise crash the whole test
    // program instead of failing this case.
    auto block = std::dynamic_pointer_cast<RFC822Header>(header.decode(literal_of(size, '\xff')));
    ASSERT_TRUE(block);
    EXPECT_EQ(block->get_buffer()->get_size(), size);
  }

  RFC822TextDecoder text;
  // NIL for a text means there is none, and it decodes to an empty buffer. Callers can read the
  // buffer without a null check.
  auto from_nil = std::dynamic_pointer_cast<RFC822Text>(text.decode(NilParameter::get_instance()));
  EXPECT_EQ(from_nil->get_buffer()->get_size(), 0u);
  // An empty body is often sent as "": an empty text, not a failure.
  auto from_empty = std::dynamic_pointer_cast<RFC822Text>(text.decode(QuotedStringParameter::create("")));
  ASSERT_TRUE(from_empty);
  EXPECT_EQ(from_empty->get_buffer()->get_size(), 0u);
  // Here NIL arrives as an ordinary atom and not as the nil parameter, and has to give the same
  // empty text. Taken as a string it would give a body of three letters.
  auto bare_nil = std::dynamic_pointer_cast<RFC822Text>(text.decode(AtomParameter::create("NIL")));
  EXPECT_EQ(bare_nil->get_buffer()->get_size(), 0u);

  // An envelope is a list and an internal date a string, so NIL or a list in their place is an
  // error of kind. The message begins with the data item's name, which tells the maintainer which
  // decoder refused.
  EXPECT_EQ(imap_error(Error::TYPE_ERROR, [] { EnvelopeDecoder().decode(NilParameter::get_instance()); }),
            "envelope does not accept a nil parameter");
  EXPECT_EQ(imap_error(Error::TYPE_ERROR, [] { InternalDateDecoder().decode(ListParameter::create()); }),
            "internaldate does not accept a list parameter");
}

// Puts the list into a complete FETCH line, so the envelope passes through the line reader and
// FetchedData as well as its own decoder. When the envelope fails to decode, the result is null
// and no error is raised.
std::shared_ptr<Envelope> envelope_of(const std::string& list_text) {
  auto data = server_data("* 1 FETCH (ENVELOPE " + list_text + ")\r\n")->get_fetch();
  return data->get<Envelope>(FetchDataSpecifier::ENVELOPE);
}

// NIL is not treated alike in the ten fields. Subject, from, sender and reply-to become empty
// values that can be used at once, while date, to, cc, bcc, in-reply-to and message-id stay null
// and need a check by the caller.
TEST(EnvelopeDecoder, NilFieldsAndEmptyTexts) {
  auto empty = envelope_of("(NIL NIL NIL NIL NIL NIL NIL NIL NIL NIL)");
  ASSERT_TRUE(empty);
  EXPECT_FALSE(empty->get_sent());
  EXPECT_EQ(empty->get_subject()->get_value(), "");
  EXPECT_EQ(empty->get_from()->get_size(), 0);
  EXPECT_EQ(empty->get_sender()->get_size(), 0);
  EXPECT_EQ(empty->get_reply_to()->get_size(), 0);
  EXPECT_FALSE(empty->get_to());
  EXPECT_FALSE(empty->get_cc());
  EXPECT_FALSE(empty->get_bcc());
  EXPECT_FALSE(empty->get_in_reply_to());
  EXPECT_FALSE(empty->get_message_id());
  // The summary must cope with an envelope that holds nothing, so it puts fixed words where the
  // date and the addresses would be.
  EXPECT_EQ(empty->to_string(), "[(no date)] (no addresses): \"\"");

  // An empty quoted string counts as no message id, the same as NIL. An empty id kept as a value
  // could make unrelated messages look alike.
  EXPECT_FALSE(envelope_of("(NIL NIL NIL NIL NIL NIL NIL NIL NIL \"\")")->get_message_id());

  Halcyra::Test::LogCapture::install(true);
  // The flag is set for the whole process and stays on after this case, which is why a later test
  // that expects silence has to reset logging first.
  Logging::enable_flags(LoggingFlag::DESERIALIZER);
  // Nine fields instead of ten: the missing one is the message id, at index 9 counted from 0. The
  // envelope is dropped as a whole, but the UID that follows it must still be decoded.
  auto short_list =
      server_data("* 1 FETCH (ENVELOPE (NIL NIL NIL NIL NIL NIL NIL NIL NIL) UID 5)\r\n")->get_fetch();
  EXPECT_FALSE(short_list->get<Envelope>(FetchDataSpecifier::ENVELOPE));
  EXPECT_EQ(short_list->get<UID>(FetchDataSpecifier::UID)->get_value(), 5);
  EXPECT_TRUE(Halcyra::Test::LogCapture::contains("No parameter at index 9"));
}

// Plain names and subjects are taken as they are; anything quoted, escaped, encoded or beyond ASCII
// is decoded.
TEST(EnvelopeDecoder, NamesAndSubjectsPlainAndEncoded) {
  // Each text is used twice in one envelope, as the subject and as the display name of the sender,
  // because the two take different paths to their decoded value.
  struct Case {
    const char* wire;  // as the server quotes it
    const char* text;
  } cases[] = {
      {"\"Ada Lovelace\"", "Ada Lovelace"},
      {"\"Dr.  A. (Ada) O'Neil\"", "Dr.  A. (Ada) O'Neil"},
      {"\"\\\"Jones, Jonas\\\"\"", "Jones, Jonas"},
      {"\"=?UTF-8?B?SsO2cmcgTcO8bGxlcg==?=\"", "J\xc3\xb6rg M\xc3\xbcller"},
      {"\"=?ISO-8859-1?Q?Gr=FC=DFe?= aus Bonn\"",
       "Gr\xc3\xbc\xc3\x9f"
       "e aus Bonn"},
      {"{13}\r\nJ\xc3\xb6rg M\xc3\xbcller", "J\xc3\xb6rg M\xc3\xbcller"},
  };
  // The literal case sends raw UTF-8 without any encoding. Its size counts bytes and not letters:
  // 11 letters and a blank would be 12 at a guess, but the text is 11 characters with two of them
  // taking two bytes each, which makes 13.
  for (const auto& c : cases) {
    SCOPED_TRACE(c.wire);
    // A literal brings its own CR LF into the middle of the line. The reader must take it as part
    // of the literal and go on with the rest of the list.
    auto env = envelope_of(std::string("(NIL ") + c.wire + " ((" + c.wire +
                           " NIL \"ada\" \"example.org\")) NIL NIL NIL NIL NIL NIL NIL)");
    ASSERT_TRUE(env);
    EXPECT_EQ(env->get_from()->get_all().at(0)->get_name(), c.text);
    // A subject is not unquoted: only the escaped quotes differ.
    if (std::string(c.wire).find("\\\"") == std::string::npos) {
      EXPECT_EQ(env->get_subject()->get_value(), c.text);
    }
  }
}

// A fuller envelope, with an encoded subject, groups of one and of two addresses, and NIL between
// fields that are filled. A decoder that miscounted positions would put an address list into the
// wrong field here.
TEST(EnvelopeDecoder, FullEnvelopeDecodesIntoHeaderValues) {
  auto env = envelope_of(
      "(\"Wed, 17 Jul 1996 02:23:25 -0700 (PDT)\" \"=?UTF-8?Q?Gr=C3=BC=C3=9Fe?=\" "
      "((\"Terry Gray\" NIL \"gray\" \"cac.washington.edu\")) ((\"Terry Gray\" NIL \"gray\" "
      "\"cac.washington.edu\")) "
      "NIL ((NIL NIL \"imap\" \"cac.washington.edu\")) ((NIL NIL \"minutes\" \"CNRI.Reston.VA.US\") "
      "(\"John Klensin\" NIL \"KLENSIN\" \"MIT.EDU\")) NIL \"<a@b> <c@d>\" "
      "\"<B27397-0100000@cac.washington.edu>\")");
  ASSERT_TRUE(env);
  ASSERT_TRUE(env->get_sent());
  EXPECT_EQ(env->get_sent()->get_value().get_year(), 1996);
  // The literal is split because a hex escape takes as many hex digits as follow: written in one
  // piece, the "e" would become part of "\x9f".
  EXPECT_EQ(env->get_subject()->get_value(),
            "Gr\xc3\xbc\xc3\x9f"
            "e");
  EXPECT_EQ(env->get_from()->get_all()[0]->get_address(), "gray@cac.washington.edu");
  EXPECT_EQ(env->get_from()->get_all()[0]->get_name(), "Terry Gray");
  // A NIL reply-to stays empty and is not filled in from the sender. Code that wants that fallback
  // has to apply it itself.
  EXPECT_EQ(env->get_reply_to()->get_size(), 0);
  EXPECT_EQ(env->get_cc()->get_size(), 2);
  EXPECT_FALSE(env->get_bcc());
  // One string with two ids becomes a list of two: "<a@b> <c@d>" is split into its bracketed
  // parts.
  EXPECT_EQ(env->get_in_reply_to()->get_list().size(), 2u);
  EXPECT_EQ(env->get_message_id()->get_value(), "<B27397-0100000@cac.washington.edu>");
  EXPECT_THAT(env->to_string(), HasSubstr("Terry Gray <gray@cac.washington.edu>"));
}

TEST(FetchedData, OneBadItemNeverHidesTheMessage) {
  Logging::reset_for_tests();  // the reader's group off, whatever an earlier case of this process turned on
  // The capture has to be in place before the first decoding, since the check that nothing was
  // logged looks only at what it has caught.
  Halcyra::Test::LogCapture::install(true);
  // An unparsable Date header, an empty RFC822.TEXT and an item this engine does not know: the
  // message still decodes with everything else it carries.
  const char* const line =
      "* 12 FETCH (UID 7 ENVELOPE (\"not a date\" \"Hello\" NIL NIL NIL NIL NIL NIL NIL NIL) "
      "X-GM-MSGID 1278455344230334865 RFC822.TEXT \"\" FLAGS (\\Seen) MODSEQ (5) "
      "BODY[HEADER.FIELDS (FROM)] {6}\r\nFrom:\n RFC822.SIZE 44)\r\n";
  // The line holds a known item after each troublesome one, so a fault that swallowed the
  // following name would lose a value checked below. The value of MODSEQ is a list and has to be
  // skipped together with its name. The literal is 6 bytes, "From:" and a line feed, with
  // RFC822.SIZE after it.
  auto data = server_data(line)->get_fetch();
  // The skipped item is a debug line of the reader's group, so a large fetch does not flood the log.
  EXPECT_FALSE(Halcyra::Test::LogCapture::contains("X-GM-MSGID"));
  // The same line is decoded a second time with the group switched on. The first result in data is
  // kept for the checks on values, and the second is thrown away because only its log line
  // matters.
  Logging::enable_flags(LoggingFlag::DESERIALIZER);
  server_data(line)->get_fetch();
  EXPECT_TRUE(Halcyra::Test::LogCapture::contains("X-GM-MSGID", G_LOG_LEVEL_DEBUG));
  EXPECT_EQ(data->get_seq_num()->get_value(), 12);
  EXPECT_EQ(data->get<UID>(FetchDataSpecifier::UID)->get_value(), 7);
  auto env = data->get<Envelope>(FetchDataSpecifier::ENVELOPE);
  ASSERT_TRUE(env);
  // The unreadable date leaves just that field null, and the envelope keeps its subject.
  EXPECT_FALSE(env->get_sent());
  EXPECT_EQ(env->get_subject()->get_value(), "Hello");
  EXPECT_EQ(data->get<RFC822Text>(FetchDataSpecifier::RFC822_TEXT)->get_buffer()->get_size(), 0u);
  EXPECT_TRUE(data->get<MessageFlags>(FetchDataSpecifier::FLAGS)->contains(*MessageFlag::get_SEEN()));
  EXPECT_EQ(data->get<RFC822Size>(FetchDataSpecifier::RFC822_SIZE)->get_value(), 44);
  // The body is looked up with a specifier built as for a request, though the server's label was
  // written in capitals and without ".peek". The lookup works because both reduce to the same
  // name, "from".
  auto from = FetchBodyDataSpecifier::create_peek(Section::HEADER_FIELDS, {}, -1, -1,
                                                  std::vector<std::string>{"From"});
  ASSERT_TRUE(data->get_body_data(*from));
  EXPECT_EQ(data->get_body_data(*from)->to_string(), "From:\n");
}

// These faults concern the line itself and not one of its items: a bad message number, another
// kind of response, or no list of items. Without those nothing can be assigned to a message, so
// decoding raises an error.
TEST(FetchedData, LineLevelFaultsStillFail) {
  EXPECT_EQ(imap_error(Error::INVALID, [] { FetchedData::decode(*server_data("* 0 FETCH (UID 7)\r\n")); }),
            "Invalid sequence number 0");
  // The text of the error shows the line without its CR LF.
  EXPECT_EQ(imap_error(Error::PARSE_ERROR, [] { FetchedData::decode(*server_data("* 3 EXISTS\r\n")); }),
            "Not FETCH data: * 3 EXISTS");
  imap_error(Error::TYPE_ERROR, [] { FetchedData::decode(*server_data("* 3 FETCH UID\r\n")); });
  // Asking a response of another kind for its FETCH data gives INVALID, whereas
  // FetchedData::decode gives PARSE_ERROR for the same line. Callers that sort errors by code must
  // know which of the two they called.
  imap_error(Error::INVALID, [] { server_data("* 3 EXISTS\r\n")->get_fetch(); });
}

TEST(FetchedData, TrailingNamesSkippedItemsAndCombining) {
  auto three = server_data("* 3 FETCH (UID 7)\r\n")->get_fetch();
  EXPECT_EQ(three->get_data_map().size(), 1u);
  // Two entries remain of three items: BODYSTRUCTURE has no decoder and is skipped with its value,
  // FLAGS gives an empty set, and RFC822.TEXT, a name with no value after it, gives an empty text.
  auto tail = server_data("* 3 FETCH (BODYSTRUCTURE (\"TEXT\") FLAGS () RFC822.TEXT)\r\n")->get_fetch();
  EXPECT_EQ(tail->get_data_map().size(), 2u);
  EXPECT_EQ(tail->get<RFC822Text>(FetchDataSpecifier::RFC822_TEXT)->get_buffer()->get_size(), 0u);
  // A section name with nothing after it, built by hand: the reader refuses that line itself.
  auto items = ListParameter::create();
  items->add(AtomParameter::create("BODY[TEXT]"));
  auto root = RootParameters::create();
  root->add(AtomParameter::create("*"));
  root->add(AtomParameter::create("3"));
  root->add(AtomParameter::create("FETCH"));
  root->add(items);
  // The hand-made tree goes through the same conversion as a line that was read, so only the line
  // reader is bypassed.
  auto body_last = ServerData::create_migrate(*root)->get_fetch();
  // The size is asserted and not just expected, because begin() on an empty map must not be
  // dereferenced.
  ASSERT_EQ(body_last->get_body_data_map().size(), 1u);
  EXPECT_EQ(body_last->get_body_data_map().begin()->second->get_size(), 0u);

  // Data for messages 3 and 4 cannot be combined, and the answer is null rather than an error, so
  // a caller has to check the result.
  EXPECT_EQ(three->combine(*server_data("* 4 FETCH (UID 8)\r\n")->get_fetch()), nullptr);
  auto combined = three->combine(*tail);
  // UID from the first, FLAGS and RFC822.TEXT from the second make three entries. The result keeps
  // the shared sequence number, which the text shows as "[3] ".
  EXPECT_EQ(combined->get_data_map().size(), 3u);
  EXPECT_THAT(combined->to_string(), HasSubstr("[3] "));
}

}  // namespace
}  // namespace Mirel::Imap
