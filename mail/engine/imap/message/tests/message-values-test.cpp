// Message identifiers, message sets, flags and internal dates.
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <clocale>
#include <cstdlib>

#include "mail/engine/imap/api/imap-error.h"
#include "mail/engine/imap/message/internal-date.h"
#include "mail/engine/imap/message/message-flags.h"
#include "mail/engine/imap/message/message-set.h"
#include "mail/engine/imap/message/sequence-number.h"
#include "mail/engine/imap/message/tests/imap-error-expect.h"
#include "mail/engine/imap/message/uid-validity.h"
#include "mail/engine/imap/message/uid.h"
#include "mail/engine/imap/parameter/list-parameter.h"
#include "mail/engine/imap/parameter/quoted-string-parameter.h"
#include "mail/engine/imap/parameter/unquoted-string-parameter.h"

namespace Mirel::Imap {
namespace {

using ::testing::ElementsAre;
using ::testing::HasSubstr;
using ::testing::UnorderedElementsAre;

using Test::imap_error;

// The three kinds are separate types with the same limits, so each value is put to all of them.
// The pairs 0 and 1, and 4294967295 and 4294967296, sit on either side of the two bounds.
TEST(MessageIdentifiers, RangeIsOneToTwoToTheThirtyTwoLessOneForAllThree) {
  for (int64_t value : {int64_t{0}, int64_t{-1}, int64_t{4294967296}}) {
    EXPECT_FALSE(UID::is_value_valid(value));
    EXPECT_FALSE(UIDValidity::is_value_valid(value));
    EXPECT_FALSE(SequenceNumber::is_value_valid(value));
  }
  for (int64_t value : {int64_t{1}, int64_t{4294967295}}) {
    EXPECT_TRUE(UID::create_checked(value)->is_valid());
    EXPECT_TRUE(UIDValidity::create_checked(value)->is_valid());
    EXPECT_TRUE(SequenceNumber::create_checked(value)->is_valid());
  }
  // The message names the kind of identifier, which tells a bad UID from a bad UIDVALIDITY in a
  // log.
  EXPECT_EQ(imap_error(Error::INVALID, [] { UID::create_checked(0); }), "Invalid UID 0");
  EXPECT_EQ(imap_error(Error::INVALID, [] { UIDValidity::create_checked(4294967296); }),
            "Invalid UIDVALIDITY 4294967296");
  EXPECT_EQ(imap_error(Error::INVALID, [] { SequenceNumber::create_checked(-3); }),
            "Invalid sequence number -3");
  // create takes values outside the range and leaves the check to is_valid; only create_checked
  // raises. Data from a server should therefore go through the checked form.
  EXPECT_FALSE(UID::create(0)->is_valid());
}

// A clamped step ends inside the valid range even when it starts outside: -5 goes to -4 and is
// raised to 1, and 4294967297 goes down to 4294967296 and is lowered to 4294967295. Without
// clamping the result may be invalid, such as 0 for the one before 1.
TEST(MessageIdentifiers, SteppingClampsOnlyWhenAsked) {
  struct Case {
    int64_t value;
    bool next;
    bool clamped;
    int64_t expected;
  } cases[] = {
      {4294967295, true, true, 4294967295},  {-5, true, true, 1},  {0, true, true, 1},
      {4294967295, true, false, 4294967296}, {1, false, true, 1},  {0, false, true, 1},
      {4294967297, false, true, 4294967295}, {1, false, false, 0}, {INT64_MAX, true, false, INT64_MAX},
  };
  // The last case steps up from the largest 64-bit value, where adding 1 would overflow. The value
  // stays as it is, even though no clamping was asked for.
  for (const auto& c : cases) {
    auto uid = UID::create(c.value);
    auto stepped = c.next ? uid->next(c.clamped) : uid->previous(c.clamped);
    EXPECT_EQ(stepped->get_value(), c.expected) << c.value << (c.next ? " next" : " previous");
  }
  EXPECT_EQ(UID::create(7)->compare_to(*UID::create(9)), -1);
  EXPECT_EQ(UID::create(120)->serialize(), "120");
}

// When a message is expunged, those after it move down by one. Going below 1 gives null from dec,
// since no message has number 0, while dec_clamped stays at 1.
TEST(MessageIdentifiers, SequenceNumbersShiftForAnExpungedMessage) {
  EXPECT_EQ(SequenceNumber::create(1)->dec(), nullptr);
  EXPECT_EQ(SequenceNumber::create(2)->dec()->get_value(), 1);
  EXPECT_EQ(SequenceNumber::create(1)->dec_clamped()->get_value(), 1);
  // With number 3 removed, 5 becomes 4, 3 itself becomes null because its message is gone, and 2
  // is unchanged.
  auto removed = SequenceNumber::create(3);
  EXPECT_EQ(SequenceNumber::create(5)->shift_for_removed(*removed)->get_value(), 4);
  EXPECT_EQ(SequenceNumber::create(3)->shift_for_removed(*removed), nullptr);
  auto below = SequenceNumber::create(2);
  // This compares pointers: a number below the removed one is handed back as the same object and
  // not as a copy.
  EXPECT_EQ(below->shift_for_removed(*removed), below);
  // Equality is the 64-bit base's, whatever the kind.
  EXPECT_TRUE(UID::create(5)->equal_to(*SequenceNumber::create(5)));
  // Equal objects must have equal hashes, so the hash has to ignore the kind just as equality
  // does. A container that mixed UIDs and sequence numbers would take the two fives for one key.
  EXPECT_EQ(UID::create(5)->hash(), SequenceNumber::create(5)->hash());
}

// The factories write the shortest form of a range. A count of 3 from 5 ends at 5 + 3 - 1 = 7, and
// a range of one value is written as that value alone.
TEST(MessageSet, FactoriesWriteTheSequenceSetSyntax) {
  auto seq = [](int64_t v) { return SequenceNumber::create(v); };
  EXPECT_EQ(MessageSet::create_range_by_count(*seq(5), 1)->get_value(), "5");
  EXPECT_EQ(MessageSet::create_range_by_count(*seq(5), 3)->get_value(), "5:7");
  // The ends may come in either order and are swapped when needed, so 9 and 4 give "4:9".
  EXPECT_EQ(MessageSet::create_range_by_first_last(*seq(9), *seq(4))->get_value(), "4:9");
  EXPECT_EQ(MessageSet::create_range_by_first_last(*seq(4), *seq(4))->get_value(), "4");
  // The prefix belongs to the printed form only and tells positions from UIDs. The value that goes
  // to the server is "1:*" in both cases.
  EXPECT_EQ(MessageSet::create_range_to_highest(*seq(1))->to_string(), "pos::1:*");
  EXPECT_EQ(MessageSet::create_uid_range_to_highest(*UID::create(1))->to_string(), "UID::1:*");
  EXPECT_TRUE(MessageSet::create_uid(*UID::create(3))->get_is_uid());
  EXPECT_EQ(MessageSet::create_uid_range(*UID::create(8), *UID::create(2))->to_parameter()->to_string(),
            "2:8");
}

// Returns the texts of the sets in the order they were made, and checks on the way that none of
// them lost its UID marking. Without that marking the numbers would be taken for positions.
std::vector<std::string> uid_sparse_texts(const std::vector<int64_t>& values) {
  std::vector<std::shared_ptr<UID>> uids;
  for (auto v : values) uids.push_back(UID::create(v));
  std::vector<std::string> texts;
  for (const auto& set : MessageSet::uid_sparse(uids)) {
    EXPECT_TRUE(set->get_is_uid());
    texts.push_back(set->get_value());
  }
  return texts;
}

// The values are sorted and freed of duplicates first, then cut into groups of at most 50, and
// each group is written with its runs as ranges.
TEST(MessageSet, SparseSetsAreSortedCompressedAndCutAtFiftyValues) {
  // 7, 3, 4, 5, 3 is sorted to 3, 4, 5, 7, and the run of three becomes "3:5".
  EXPECT_THAT(uid_sparse_texts({7, 3, 4, 5, 3}), ElementsAre("3:5,7"));
  // Two neighbours stay a pair with a comma; a range begins with the third value in a row. In the
  // longer example below, 7 and 8 are kept apart for the same reason.
  EXPECT_THAT(uid_sparse_texts({4, 5}), ElementsAre("4,5"));
  EXPECT_THAT(uid_sparse_texts({9}), ElementsAre("9"));
  EXPECT_THAT(uid_sparse_texts({}), ElementsAre());
  EXPECT_EQ(MessageSet::build_sparse_range({1, 2, 3, 5, 7, 8, 10}), "1:3,5,7,8,10");

  std::vector<int64_t> run;
  for (int64_t v = 1; v <= 120; ++v) run.push_back(v);
  // The limit counts values and not characters, so even a run that would fit into the single range
  // "1:120" is cut into 50, 50 and 20.
  EXPECT_THAT(uid_sparse_texts(run), ElementsAre("1:50", "51:100", "101:120"));

  std::vector<int64_t> scattered;
  // The 51 values 1, 11, 21 and so on have no neighbours. The first 50 fill one set, and the last,
  // 50 * 10 + 1 = 501, is left alone in the second.
  for (int64_t v = 0; v < 51; ++v) scattered.push_back(v * 10 + 1);
  const auto texts = uid_sparse_texts(scattered);
  ASSERT_EQ(texts.size(), 2u);
  EXPECT_EQ(texts[1], "501");

  std::vector<std::shared_ptr<SequenceNumber>> seqs = {SequenceNumber::create(2), SequenceNumber::create(1)};
  auto sets = MessageSet::sparse(seqs);
  ASSERT_EQ(sets.size(), 1u);
  EXPECT_FALSE(sets[0]->get_is_uid());
  EXPECT_EQ(sets[0]->get_value(), "1,2");
}

// A missing result and an empty list both come out as an empty vector here, so the tests for "no
// values" ask parse itself with has_value.
std::vector<int64_t> values_of(const std::optional<std::vector<std::shared_ptr<SequenceNumber>>>& list) {
  std::vector<int64_t> values;
  if (list)
    for (const auto& v : *list) values.push_back(v->get_value());
  return values;
}

TEST(MessageSet, ParsesSequenceSetsBackIntoValues) {
  EXPECT_THAT(values_of(MessageSet::parse("1:3,7")), ElementsAre(1, 2, 3, 7));
  // A range written backwards is expanded backwards, not sorted, so callers cannot count on
  // ascending values.
  EXPECT_THAT(values_of(MessageSet::parse("5:3")), ElementsAre(5, 4, 3));
  // Empty pieces between commas are skipped. When nothing but empty pieces is left, the result is
  // nullopt and not an error.
  EXPECT_THAT(values_of(MessageSet::parse("1,,2")), ElementsAre(1, 2));
  // A leading zero does not switch to octal, which would give 8.
  EXPECT_THAT(values_of(MessageSet::parse("010")), ElementsAre(10));
  EXPECT_FALSE(MessageSet::parse("").has_value());
  EXPECT_FALSE(MessageSet::parse(",,").has_value());
}

TEST(MessageSet, MalformedSetsFailWithTheirReason) {
  // The cases separate three kinds of fault: an unfinished or doubled range, a character that has
  // no place in a set, and a number out of range. In ":5" the missing start counts as 0 and fails
  // as a number. The two-byte character is quoted whole, so the message remains valid UTF-8.
  struct Case {
    const char* text;
    const char* message;
  } cases[] = {
      {"1:", "Incomplete range specifier in message set \"1:\""},
      {"1::3", "Bad range specifier in message set \"1::3\""},
      {"1:,2", "Bad range specifier in message set \"1:,2\""},
      {"1:*", "Bad character '*' in message set \"1:*\""},
      {" 1", "Bad character ' ' in message set \" 1\""},
      {"1,\xc3\xa9", "Bad character '\xc3\xa9' in message set \"1,\xc3\xa9\""},
      {":5", "Invalid sequence number 0"},
      {"0", "Invalid sequence number 0"},
  };
  for (const auto& c : cases)
    EXPECT_EQ(imap_error(Error::INVALID, [&] { MessageSet::parse(c.text); }), c.message) << c.text;
  // The value is one above the largest UID. It is refused by the range check and not cut down to
  // 32 bits, which would turn it into 0.
  EXPECT_EQ(imap_error(Error::INVALID, [] { MessageSet::uid_parse("4294967296"); }),
            "Invalid UID 4294967296");
}

TEST(MessageSet, ExpansionIsBoundedSoAHostileRangeCostsNothing) {
  // The whole UID range would be four billion values.
  EXPECT_THAT(imap_error(Error::INVALID, [] { MessageSet::uid_parse("1:4294967295"); }),
              HasSubstr("Too many values in message set \"1:4294967295\""));
  // Many small ranges add up against the same bound.
  EXPECT_THAT(imap_error(Error::INVALID, [] { MessageSet::uid_parse("1:3,10:12", 5); }),
              HasSubstr("Too many values"));
  // The bound itself is still allowed: 3 + 2 values fill a limit of 5, while the 3 + 3 values
  // above exceed it.
  EXPECT_EQ(MessageSet::uid_parse("1:3,10:11", 5)->size(), 5u);
}

// A system flag has one spelling, the RFC's, whoever wrote it; a keyword keeps the first one met.
TEST(Flags, CaseVariantsAreOneFlagAndTheFirstStays) {
  // Spelling is settled when the flag is created, so code that compares or writes the value meets
  // one form only.
  for (const char* spelling : {"\\seen", "\\SEEN", "\\Seen"})
    EXPECT_EQ(MessageFlag::create(spelling)->get_value(), "\\Seen");
  EXPECT_EQ(MessageFlag::create("\\deleted")->get_value(), "\\Deleted");
  EXPECT_EQ(MessageFlag::create("\\ANSWERED")->get_value(), "\\Answered");
  EXPECT_EQ(MessageFlag::create("\\draft")->get_value(), "\\Draft");
  EXPECT_EQ(MessageFlag::create("\\recent")->get_value(), "\\Recent");
  // Only the complete word is matched: "\Seenish" merely begins like a system flag and is left
  // alone. Without its backslash "seen" is a keyword, and its spelling stays as given.
  EXPECT_EQ(MessageFlag::create("\\Seenish")->get_value(), "\\Seenish");
  EXPECT_EQ(MessageFlag::create("seen")->get_value(), "seen");
  // Keywords have no fixed spelling, but they still compare without regard to case. The second
  // variant is therefore a duplicate and is dropped.
  auto labels = MessageFlags::create({MessageFlag::create("$label1"), MessageFlag::create("$Label1")});
  ASSERT_EQ(labels->get_size(), 1);
  EXPECT_EQ(labels->get_all()[0]->get_value(), "$label1");

  auto flags = MessageFlags::create({MessageFlag::create("\\Seen"), MessageFlag::create("\\seen")});
  EXPECT_EQ(flags->get_size(), 1);
  EXPECT_EQ(flags->get_all()[0]->get_value(), "\\Seen");
  EXPECT_TRUE(flags->contains(*MessageFlag::get_SEEN()));

  // The two sets list the same flags in opposite order and in different case, and must be equal
  // all the same.
  auto a = MessageFlags::create({MessageFlag::create("\\seen"), MessageFlag::create("\\flagged")});
  auto b = MessageFlags::create({MessageFlag::create("\\FLAGGED"), MessageFlag::create("\\Seen")});
  EXPECT_TRUE(a->equal_to(*b));
  EXPECT_EQ(a->hash() == b->hash(), a->to_string() == b->to_string());
  // Removing changes the set in place. The flag is found by its value, even though b was built
  // from other flag objects.
  b->remove(*MessageFlag::get_SEEN());
  EXPECT_FALSE(a->equal_to(*b));
  EXPECT_EQ(b->to_string(), "\\Flagged");
  EXPECT_EQ(MessageFlags::create()->to_string(), "");
}

TEST(Flags, StoredTextRoundTripsAndKeepsEmptyPieces) {
  // Nothing stored and an empty string both give a set without flags. Splitting the empty string
  // would otherwise yield one flag with an empty name.
  EXPECT_EQ(MessageFlags::deserialize(std::nullopt)->get_size(), 0);
  EXPECT_EQ(MessageFlags::deserialize(std::string())->get_size(), 0);
  auto two = MessageFlags::deserialize(MessageFlag::get_SEEN()->get_value() + " " +
                                       MessageFlag::get_FLAGGED()->get_value());
  EXPECT_EQ(two->get_size(), 2);
  EXPECT_TRUE(MessageFlags::deserialize(two->serialize())->equal_to(*two));
  // The text is split at each single blank, so two blanks in a row leave an empty piece between
  // them: "\Seen", "" and "$Label1" make three flags.
  auto gap = MessageFlags::deserialize(std::string("\\seen  $Label1"));
  EXPECT_EQ(gap->get_size(), 3);
  EXPECT_TRUE(gap->contains(*MessageFlag::create("")));
}

// The argument chooses between searching for messages that have the flag and those that lack it:
// \Answered with false gives "unanswered". A flag with no keyword for the chosen side gives
// nullopt, which the caller must handle before it builds a search.
TEST(Flags, SearchKeywordsAndSystemFlags) {
  EXPECT_EQ(MessageFlag::get_RECENT()->get_search_keyword(false), std::nullopt);
  EXPECT_EQ(MessageFlag::get_RECENT()->get_search_keyword(true), "recent");
  EXPECT_EQ(MessageFlag::get_LOAD_REMOTE_IMAGES()->get_search_keyword(true), std::nullopt);
  EXPECT_EQ(MessageFlag::get_ALLOWS_NEW()->get_search_keyword(false), std::nullopt);
  EXPECT_EQ(MessageFlag::create("\\ANSWERED")->get_search_keyword(false), "unanswered");
  // Being a system flag and being searchable are separate matters: this one is a system flag and
  // has no keyword.
  EXPECT_TRUE(MessageFlag::get_ALLOWS_NEW()->is_system());
  EXPECT_FALSE(MessageFlag::get_LOAD_REMOTE_IMAGES()->is_system());
}

TEST(Flags, FlagParametersAreBareWordsAndOddTextNeverTravelsBare) {
  // The type name shows how the text will travel. A flag has to be an atom where possible, since a
  // quoted flag is not what servers expect in a flag list.
  EXPECT_EQ(MessageFlag::get_SEEN()->to_parameter()->get_type_name(), std::string("MirelImapAtomParameter"));
  EXPECT_EQ(MessageFlag::create("$Label1")->to_parameter()->get_type_name(),
            std::string("MirelImapAtomParameter"));
  EXPECT_EQ(MessageFlag::create("two words")->to_parameter()->get_type_name(),
            std::string("MirelImapQuotedStringParameter"));
  // Text beyond ASCII would need a literal, which a flag cannot be, so the single flag raises an
  // error.
  EXPECT_EQ(imap_error(Error::NOT_SUPPORTED, [] { MessageFlag::create("caf\xc3\xa9")->to_parameter(); }),
            "String must be a literal parameter");
  // A set leaves such a flag out instead of failing.
  auto flags = MessageFlags::create({MessageFlag::create("caf\xc3\xa9"), MessageFlag::get_SEEN()});
  EXPECT_EQ(flags->to_parameter()->to_string(), "(\\Seen)");
}

// The engine's UNREAD is the opposite of the server's \Seen, so marking a message unread means
// removing a flag. The other flags keep their direction.
TEST(Flags, EngineFlagsMapToFlagsToAddAndRemove) {
  // The same two vectors serve the three calls below. Each call has to empty them first, or the
  // second one would still show the results of the first.
  std::vector<std::shared_ptr<MessageFlag>> add, remove;
  auto unread_flagged = EmailFlags::create_with(EmailFlags::get_UNREAD(), EmailFlags::get_FLAGGED());
  MessageFlag::from_email_flags(unread_flagged.get(), nullptr, add, remove);
  // The matcher compares shared pointers, that is, the objects and not their text. It holds
  // because the getters hand out the same instance each time.
  EXPECT_THAT(add, ElementsAre(MessageFlag::get_FLAGGED()));
  EXPECT_THAT(remove, ElementsAre(MessageFlag::get_SEEN()));

  MessageFlag::from_email_flags(nullptr, nullptr, add, remove);
  EXPECT_TRUE(add.empty());
  EXPECT_TRUE(remove.empty());

  // OUTBOX_SENT has a meaning inside the engine only, so it shows up in neither list.
  auto all = EmailFlags::create_with(EmailFlags::get_UNREAD(), EmailFlags::get_FLAGGED(),
                                     EmailFlags::get_LOAD_REMOTE_IMAGES(), EmailFlags::get_DRAFT(),
                                     EmailFlags::get_OUTBOX_SENT());
  // The same flags are passed as those to add and those to remove. UNREAD puts \Seen at the start
  // of the removals when added, and at the end of the additions when removed, because the flags to
  // add are worked through first.
  MessageFlag::from_email_flags(all.get(), all.get(), add, remove);
  EXPECT_THAT(add, ElementsAre(MessageFlag::get_FLAGGED(), MessageFlag::get_LOAD_REMOTE_IMAGES(),
                               MessageFlag::get_DRAFT(), MessageFlag::get_SEEN()));
  EXPECT_THAT(remove, ElementsAre(MessageFlag::get_SEEN(), MessageFlag::get_FLAGGED(),
                                  MessageFlag::get_LOAD_REMOTE_IMAGES(), MessageFlag::get_DRAFT()));
}

// Unlike to_parameter, which leaves out a flag it cannot write, reading a list fails as a whole on
// an element that is no string.
TEST(Flags, FromListFailsOnAnElementThatIsNoString) {
  auto list = ListParameter::create();
  list->add(QuotedStringParameter::create("\\Seen"));
  EXPECT_EQ(MessageFlags::from_list(*list)->get_size(), 1);
  list->add(ListParameter::create());
  imap_error(Error::TYPE_ERROR, [&] { MessageFlags::from_list(*list); });
}

// A decoded date keeps the server's text and gives it back unchanged, including a leading blank or
// a month in lower case. Formatting it anew would change the text, though the instant stayed the
// same.
TEST(InternalDate, ServerTextSerializesBackExactly) {
  for (const char* text :
       {"17-Jul-1996 02:44:25 -0700", " 5-mar-2020 14:03:09 +0100", "01-JAN-1970 00:00:00 +0000"}) {
    auto date = InternalDate::decode(text);
    EXPECT_EQ(date->serialize(), text);
    EXPECT_EQ(date->get_original(), std::string(text));
  }
  // Every way a server writes the day names the same instant.
  struct Case {
    // The instants are seconds since 1970 in UTC. For the last three texts, 23:59:58 at +0530 is
    // 18:29:58 UTC, which is 1798741798; the extra blanks make no difference.
    const char* text;
    int64_t instant;
  } cases[] = {{"17-Jul-1996 02:44:25 -0700", 837596665},   {" 5-Mar-2020 14:03:09 +0100", 1583413389},
               {"5-Mar-2020 14:03:09 +0100", 1583413389},   {"05-mar-2020 14:03:09 +0100", 1583413389},
               {"+5-Mar-2020 14:03:09 +0100", 1583413389},  {"31-Dec-2026 23:59:58 +0530", 1798741798},
               {"31-Dec-2026  23:59:58 +0530", 1798741798}, {"31-Dec-2026 23:59:58 +0530 ", 1798741798}};
  for (const auto& c : cases) EXPECT_EQ(InternalDate::decode(c.text)->get_as_time_t(), c.instant) << c.text;
  auto date = InternalDate::decode("17-Jul-1996 02:44:25 -0700");
  EXPECT_EQ(date->get_value().get_year(), 1996);
  EXPECT_EQ(date->get_value().get_month(), 7);
  EXPECT_EQ(date->get_as_time_t(), 837596665);
  // The text contains blanks, so as a parameter it has to be quoted.
  EXPECT_EQ(date->to_parameter()->to_string(), "\"17-Jul-1996 02:44:25 -0700\"");
}

TEST(InternalDate, MadeFromADateTimeFormatsInEnglishWhateverTheLocale) {
  // German abbreviates March as "Mär": a locale-driven month would show.
  const bool german = std::setlocale(LC_ALL, "de_DE.utf8") != nullptr;
  // The German locale may not be installed. In that case only this proof that the locale matters
  // is skipped, and the checks below still run.
  if (german) {
    EXPECT_NE(Glib::DateTime::create_utc(2020, 3, 5, 0, 0, 0).format("%b").raw(), "Mar");
  }
  auto dt = Glib::DateTime::create(Glib::TimeZone::create("+0100"), 2020, 3, 5, 14, 3, 9);
  auto date = InternalDate::create_from_date_time(dt);
  EXPECT_EQ(date->serialize(), "05-Mar-2020 14:03:09 +0100");
  // A search compares days, so its form has neither time nor zone. With no blanks left, it can go
  // out as a bare word.
  EXPECT_EQ(date->serialize_for_search(), "05-Mar-2020");
  EXPECT_EQ(date->to_search_parameter()->to_string(), "05-Mar-2020");
  // The original text exists only for dates read from a server; this one was made from a value, so
  // serialize had to format it.
  EXPECT_FALSE(date->get_original().has_value());
  // The locale belongs to the whole process, so it is set back for the tests that follow.
  std::setlocale(LC_ALL, "C");
}

TEST(InternalDate, MalformedTextsFailWithTheirReason) {
  // The checks run in steps: length, number of fields, numerical ranges, month name, and last
  // whether the day exists in that month. The month takes three letters, so "March" stops the scan
  // after day and month, which is the 2 in the message. The length is reported without the text,
  // so that an overlong input does not fill the log.
  struct Case {
    std::string text;
    std::string message;
  } cases[] = {
      {"", "Invalid INTERNALDATE: empty string"},
      {std::string(65, '1'), "Invalid INTERNALDATE: too long (65)"},
      {"05-March-2020 14:03:09 +0100",
       "Invalid INTERNALDATE \"05-March-2020 14:03:09 +0100\": too few fields (2)"},
      {"00-Mar-2020 14:03:09", "Invalid INTERNALDATE \"00-Mar-2020 14:03:09\": bad numerical range"},
      {"32-Mar-2020 14:03:09", "Invalid INTERNALDATE \"32-Mar-2020 14:03:09\": bad numerical range"},
      {"05-Mar-2020 24:03:09", "Invalid INTERNALDATE \"05-Mar-2020 24:03:09\": bad numerical range"},
      {"05-Mar-2020 14:60:09", "Invalid INTERNALDATE \"05-Mar-2020 14:60:09\": bad numerical range"},
      {"05-Mar-2020 14:03:60", "Invalid INTERNALDATE \"05-Mar-2020 14:03:60\": bad numerical range"},
      {"05-Mar-1969 14:03:09", "Invalid INTERNALDATE \"05-Mar-1969 14:03:09\": bad numerical range"},
      {"05-Xyz-2020 14:03:09", "Invalid INTERNALDATE \"05-Xyz-2020 14:03:09\": bad month"},
      // Dates no calendar has get an error instead of no value at all.
      {"31-Apr-2021 10:00:00 +0000",
       "Invalid INTERNALDATE \"31-Apr-2021 10:00:00 +0000\": not a calendar date"},
      {"29-Feb-2021 10:00:00 +0000",
       "Invalid INTERNALDATE \"29-Feb-2021 10:00:00 +0000\": not a calendar date"},
      {"01-Jan-12000 10:00:00 +0000",
       "Invalid INTERNALDATE \"01-Jan-12000 10:00:00 +0000\": not a calendar date"},
  };
  for (const auto& c : cases)
    EXPECT_EQ(imap_error(Error::PARSE_ERROR, [&] { InternalDate::decode(c.text); }), c.message) << c.text;
  // The date has 26 characters and the 38 blanks bring it to 64, the longest text accepted; the 65
  // characters in the table are one too many.
  EXPECT_NO_THROW(InternalDate::decode(std::string("01-Jan-1970 00:00:00 +0000") + std::string(38, ' ')));
  // 2020 is a leap year, so the day refused for 2021 is valid here.
  EXPECT_NO_THROW(InternalDate::decode("29-Feb-2020 10:00:00 +0000"));
}

TEST(InternalDate, WithoutAZoneTheLocalZoneHoldsAndSameInstantsAreEqual) {
  // tzset makes the C library read the changed variable at once. Berlin is on winter time on 5
  // March, one hour ahead of UTC.
  setenv("TZ", "Europe/Berlin", 1);
  tzset();
  auto local = InternalDate::decode("05-Mar-2020 14:03:09");
  // The offset is given in microseconds, so one hour is 3600 times a million.
  EXPECT_EQ(local->get_value().get_utc_offset(), 3600LL * 1000000);
  unsetenv("TZ");
  // 14:03:09 at +0100 and 13:03:09 at +0000 are the same instant. Equality, hash and order go by
  // the instant, while serialize keeps the two texts apart, so equal dates may not be written
  // alike.
  auto east = InternalDate::decode("05-Mar-2020 14:03:09 +0100");
  auto utc = InternalDate::decode("05-Mar-2020 13:03:09 +0000");
  EXPECT_TRUE(east->equal_to(*utc));
  EXPECT_EQ(east->hash(), utc->hash());
  EXPECT_EQ(east->compare_to(*utc), 0);
  EXPECT_NE(east->serialize(), utc->serialize());
  // One second is enough to order two dates, so the comparison does not round to minutes or days.
  EXPECT_LT(utc->compare_to(*InternalDate::decode("05-Mar-2020 13:03:10 +0000")), 0);
}

}  // namespace
}  // namespace Mirel::Imap
