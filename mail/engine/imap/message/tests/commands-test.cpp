// Mailbox and message commands and search criteria in their wire forms.
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include "mail/engine/imap/api/imap-error.h"
#include "mail/engine/imap/command/message-commands.h"
#include "mail/engine/imap/command/search-command.h"
#include "mail/engine/imap/message/internal-date.h"
#include "mail/engine/imap/message/message-flags.h"
#include "mail/engine/imap/message/message-set.h"
#include "mail/engine/imap/message/tests/transcript.h"
#include "mail/engine/imap/message/uid.h"
#include "mail/engine/memory/string-buffer.h"

namespace Mirel::Imap {
namespace {

using Imap::Test::wire;

// Pins down the exact bytes that mailbox, message and search commands put on the wire, with the
// tag a001 in front and CRLF at the end. Commands are built from typed values and rendered by
// wire, while single search keys are compared through to_string. The date made here is shared by
// the append and search tests; its fixed +0100 offset keeps the expected text the same in whatever
// zone the test runs.
std::shared_ptr<InternalDate> march_fifth() {
  return InternalDate::create_from_date_time(
      Glib::DateTime::create(Glib::TimeZone::create("+0100"), 2020, 3, 5, 14, 3, 9));
}

TEST(MessageCommands, AppendSendsFlagsDateAndTheMessageAsALiteral) {
  auto inbox = MailboxSpecifier::get_inbox();
  auto message = Memory::StringBuffer::create(std::string(1200, 'm'));
  auto flags = MessageFlags::create({MessageFlag::get_SEEN()});
  auto append = AppendCommand::create(*inbox, flags, march_fifth(), message);
  // The literal's count covers the message alone: {1200} is followed by 1200 bytes, and the CRLF
  // after them ends the command.
  EXPECT_EQ(wire(*append), "a001 append INBOX (\\Seen) \"05-Mar-2020 14:03:09 +0100\" {1200}\r\n" +
                               std::string(1200, 'm') + "\r\n");
  auto plain = AppendCommand::create(*MailboxSpecifier::create("Sent"), MessageFlags::create(), nullptr,
                                     Memory::StringBuffer::create("x"));
  // Empty flags and a null date leave no parameter behind, not even an empty list, so the literal
  // directly follows the mailbox.
  EXPECT_EQ(plain->get_size(), 4);  // tag, name, mailbox, literal
  EXPECT_EQ(wire(*plain), "a001 append Sent {1}\r\nx\r\n");
}

TEST(MessageCommands, UidFormsFollowTheSet) {
  auto trash = MailboxSpecifier::create("Trash");
  // The set decides the form: the same text 3:5,7 yields "uid copy" or plain "copy" depending on
  // which factory made it.
  EXPECT_EQ(wire(*CopyCommand::create(*MessageSet::create_uid_custom("3:5,7"), *trash)),
            "a001 uid copy 3:5,7 Trash\r\n");
  EXPECT_EQ(wire(*CopyCommand::create(*MessageSet::create_custom("3:5,7"), *trash)),
            "a001 copy 3:5,7 Trash\r\n");
  auto create = CreateCommand::create(MailboxSpecifier::create("Lists/Entw\xc3\xbcrfe"));
  // The wire carries modified UTF-7, where U+00FC becomes &APw-, while the command's mailbox still
  // gives the UTF-8 name.
  EXPECT_EQ(wire(*create), "a001 create Lists/Entw&APw-rfe\r\n");
  EXPECT_EQ(create->get_mailbox()->get_name(), "Lists/Entw\xc3\xbcrfe");
  EXPECT_EQ(wire(*ExpungeCommand::create()), "a001 expunge\r\n");
  EXPECT_EQ(wire(*ExpungeCommand::create_uid(*MessageSet::create_uid_custom("4:6"))),
            "a001 uid expunge 4:6\r\n");
  EXPECT_EQ(wire(*StatusCommand::create(*MailboxSpecifier::get_inbox(),
                                        {StatusDataType::MESSAGES, StatusDataType::UIDNEXT})),
            "a001 status INBOX (messages uidnext)\r\n");
}

TEST(MessageCommands, StoreItemsAndFlagLists) {
  auto uids = MessageSet::create_uid_custom("9");
  std::vector<std::shared_ptr<MessageFlag>> deleted = {MessageFlag::get_DELETED()};
  // Without ADD_FLAGS the command removes, so SILENT alone gives "-flags.silent" and not a silent
  // add.
  struct Case {
    StoreCommandOption options;
    const char* item;
  } cases[] = {{StoreCommandOption::ADD_FLAGS, "+flags"},
               {StoreCommandOption::ADD_FLAGS | StoreCommandOption::SILENT, "+flags.silent"},
               {StoreCommandOption::REMOVE_FLAGS, "-flags"},
               {StoreCommandOption::SILENT, "-flags.silent"}};
  for (const auto& c : cases)
    EXPECT_EQ(wire(*StoreCommand::create(*uids, deleted, c.options)),
              std::string("a001 uid store 9 ") + c.item + " (\\Deleted)\r\n");
  // With no flags the list is still sent, as "()", because STORE needs a list after the item name.
  EXPECT_EQ(
      wire(*StoreCommand::create(*MessageSet::create_custom("1"), std::vector<std::shared_ptr<MessageFlag>>{},
                                 StoreCommandOption::ADD_FLAGS)),
      "a001 store 1 +flags ()\r\n");
  // A keyword with blanks and parentheses cannot change the command.
  std::vector<std::shared_ptr<MessageFlag>> hostile = {MessageFlag::create("x) (\\Deleted"),
                                                       MessageFlag::get_SEEN()};
  // The keyword goes out quoted with its backslash doubled, so it stays one string inside the
  // list; \Seen must stay bare to be read as a system flag.
  EXPECT_EQ(wire(*StoreCommand::create(*uids, hostile, StoreCommandOption::ADD_FLAGS)),
            "a001 uid store 9 +flags (\"x) (\\\\Deleted\" \\Seen)\r\n");
}

TEST(SearchCriteria, KeysNestAndChain) {
  using C = SearchCriterion;
  EXPECT_EQ(C::all()->to_string(), "all");
  // A key of a single word is not a list, which is why "all" has no parentheses even inside not.
  EXPECT_FALSE(std::dynamic_pointer_cast<ListParameter>(C::all()->to_list_parameter()));
  auto since = C::since_internaldate(*march_fifth());
  EXPECT_EQ(since->to_string(), "(since 05-Mar-2020)");
  EXPECT_EQ(C::not_(*since)->to_string(), "(not (since 05-Mar-2020))");
  EXPECT_EQ(C::not_(*C::all())->to_string(), "(not all)");
  EXPECT_EQ(C::message_set(*MessageSet::create_custom("1:5"))->to_string(), "1:5");
  // A sequence set is a key by itself, but a UID set needs the word uid before it and so becomes a
  // list of two.
  EXPECT_EQ(C::message_set(*MessageSet::create_uid_custom("1:5"))->to_string(), "(uid 1:5)");
  EXPECT_EQ(C::has_not_flag(*MessageFlag::get_SEEN())->to_string(), "unseen");
  EXPECT_EQ(C::has_flag(*MessageFlag::get_SEEN())->to_string(), "seen");
  // System flags have a negated key of their own, such as unseen; a keyword is passed as the
  // argument of unkeyword.
  EXPECT_EQ(C::has_not_flag(*MessageFlag::create("$Label1"))->to_string(), "(unkeyword $Label1)");
  EXPECT_EQ(C::larger(100)->to_string(), "(larger 100)");

  auto criteria = SearchCriteria::create();
  // The second is_ replaces the first, so "all" is gone from the command. Keys joined at the top
  // level lose their parentheses, while the operands of or keep theirs.
  criteria->is_(*C::all()).is_(*since).and_(*C::message_set(*MessageSet::create_uid_custom("100:200")));
  criteria->or_(*C::before_internaldate(*march_fifth()), *C::on_internaldate(*march_fifth()));
  criteria->not_(*C::has_flag(*MessageFlag::get_DELETED()));
  auto search = SearchCommand::create_uid(*criteria);
  EXPECT_EQ(wire(*search),
            "a001 uid search since 05-Mar-2020 uid 100:200 or (before 05-Mar-2020) (on 05-Mar-2020) not "
            "deleted\r\n");
  // Making the command empties the criteria, so a second command from the same object searches for
  // nothing.
  EXPECT_EQ(criteria->get_size(), 0);
  EXPECT_EQ(wire(*SearchCommand::create(*criteria)), "a001 search\r\n");
}

TEST(SearchCriteria, TextBeyondAsciiNamesItsCharsetAndTravelsAsALiteral) {
  using C = SearchCriterion;
  auto criteria = SearchCriteria::create(C::text("plain"));
  EXPECT_EQ(wire(*SearchCommand::create(*criteria)), "a001 search text plain\r\n");
  auto quoted = SearchCriteria::create(C::body("two words"));
  EXPECT_EQ(wire(*SearchCommand::create(*quoted)), "a001 search body \"two words\"\r\n");

  // The string is split before the e because a hex escape takes in every hex digit that follows:
  // \x9fe would be read as one escape.
  const std::string word =
      "Gr\xc3\xbc\xc3\x9f"
      "e";
  auto utf8 = SearchCriteria::create(C::all());
  utf8->not_(*C::body(word));
  EXPECT_TRUE(utf8->get_requires_utf8());
  // The 7 counts bytes, not letters: five letters, two of them two bytes long in UTF-8. The
  // closing parenthesis follows the literal at once.
  EXPECT_EQ(wire(*SearchCommand::create_uid(*utf8)),
            "a001 uid search charset utf-8 all not (body {7}\r\n" + word + ")\r\n");
}

}  // namespace
}  // namespace Mirel::Imap
