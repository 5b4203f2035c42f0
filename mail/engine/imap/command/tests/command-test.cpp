// Commands and tags: built untagged, tagged once, written byte-exactly; LOGIN's log form.
#include <gtest/gtest.h>

#include <unordered_set>

#include "common/shared-hash.h"
#include "mail/engine/imap/api/imap-init.h"
#include "mail/engine/imap/command/capability-command.h"
#include "mail/engine/imap/command/compress-command.h"
#include "mail/engine/imap/command/examine-command.h"
#include "mail/engine/imap/command/login-command.h"
#include "mail/engine/imap/command/select-command.h"
#include "mail/engine/imap/command/starttls-command.h"
#include "mail/engine/imap/command/tag.h"
#include "mail/engine/imap/parameter/quoted-string-parameter.h"
#include "mail/engine/imap/parameter/tests/wire.h"
#include "mail/engine/imap/parameter/unquoted-string-parameter.h"

namespace Mirel::Imap::Test {
namespace {

// Writes `command` under `tag` and flushes, letting every literal through.
std::string sent(const std::shared_ptr<Command>& command, const std::string& tag, int* go_aheads = nullptr) {
  // The tag is assigned first, because serialize is handed the command's own tag.
  Wire w;
  command->assign_tag(Tag::create(tag));
  command->serialize(*w.ser, command->get_tag());
  int waits = 0;
  // A non-empty result means that flush stopped at a literal that needs the server's go-ahead.
  // Each later call passes true to let that literal through, so the number of rounds is the number
  // of waits.
  for (bool synchronized = false; !w.flush(synchronized).empty(); synchronized = true) ++waits;
  if (go_aheads) *go_aheads = waits;
  return w.written();
}

TEST(Command, TaggedOnceThenWritten) {
  auto select = SelectCommand::create(MailboxSpecifier::create("INBOX"));
  // The placeholder tag shows in the text until a real one is assigned.
  EXPECT_EQ(select->to_string(), "---- select INBOX");
  EXPECT_FALSE(select->get_tag()->is_assigned());
  EXPECT_EQ(sent(select, "a002"), "a002 select INBOX\r\n");
  EXPECT_EQ(select->to_string(), "a002 select INBOX");
  // Compares pointers: the first parameter and the tag have to be one object, or the written line
  // and get_tag() could disagree after an assignment.
  EXPECT_EQ(select->get(0), select->get_tag());
  EXPECT_EQ(select->get_mailbox()->get_name(), "INBOX");
}

TEST(Command, SimpleCommandsOnTheWire) {
  EXPECT_EQ(sent(CapabilityCommand::create(), "a001"), "a001 capability\r\n");
  EXPECT_EQ(sent(StarttlsCommand::create(), "a001"), "a001 starttls\r\n");
  EXPECT_EQ(sent(CompressCommand::create(CompressCommand::ALGORITHM_DEFLATE), "a009"),
            "a009 compress deflate\r\n");
  // In modified UTF-7 the u-umlaut, U+00FC, becomes "&APw-" and a plain "&" becomes "&-"; the
  // blanks then force quotes around the encoded name.
  EXPECT_EQ(sent(ExamineCommand::create(MailboxSpecifier::create("Entw\xC3\xBC"
                                                                 "rfe & Notes")),
                 "a003"),
            "a003 examine \"Entw&APw-rfe &- Notes\"\r\n");
  // An empty argument needs quotes to be visible at all, "7" can go bare, and a blank forces
  // quotes.
  EXPECT_EQ(sent(Command::create("x-args", {"", "7", "two words"}), "a004"),
            "a004 x-args \"\" 7 \"two words\"\r\n");
}

TEST(Command, LoginChoosesFormsAndHidesCredentials) {
  auto plain = LoginCommand::create("bob", "s3cret");
  // The text form masks both credentials before sending and, as checked below, after it; only the
  // wire form carries them.
  EXPECT_EQ(plain->to_string(), "---- login <user> <pass>");
  EXPECT_TRUE(plain->has_name("LOGIN"));
  EXPECT_EQ(sent(plain, "a001"), "a001 login bob s3cret\r\n");
  EXPECT_EQ(plain->to_string(), "a001 login <user> <pass>");

  auto spaced = LoginCommand::create("bob", "two words");
  EXPECT_EQ(sent(spaced, "a002"), "a002 login bob \"two words\"\r\n");

  // A line end or 8-bit byte in the password cannot be quoted: it waits for a go-ahead as a literal.
  int go_aheads = 0;
  auto broken = LoginCommand::create("bob", "pa\nss");
  // The literal announces five bytes, the line end included: "pa", "\n", "ss".
  EXPECT_EQ(sent(broken, "a003", &go_aheads), "a003 login bob {5}\r\npa\nss\r\n");
  EXPECT_EQ(go_aheads, 1);
  EXPECT_EQ(broken->to_string(), "a003 login <user> <pass>");
  auto umlaut = LoginCommand::create("j\xC3\xBCrgen", "x");
  // The length counts bytes, not characters: six letters, one of them two bytes long, make 7. The
  // password then follows on the same line as the end of the literal.
  EXPECT_EQ(sent(umlaut, "a004", &go_aheads), "a004 login {7}\r\nj\xC3\xBCrgen x\r\n");
  EXPECT_EQ(go_aheads, 1);
  // A password that looks like a number with a line end still travels whole.
  EXPECT_EQ(sent(LoginCommand::create("bob", "1234\r\n"), "a005"), "a005 login bob {6}\r\n1234\r\n\r\n");
}

TEST(CommandDeathTest, TagAssignedTwiceStops) {
  auto noop = Command::create("noop");
  noop->assign_tag(Tag::create("a001"));
  // EXPECT_DEATH runs its statement in a child process, so the stop does not end the test run. The
  // tag "a001" set above is what makes this second assignment fail.
  EXPECT_DEATH(noop->assign_tag(Tag::create("a002")), "tag.is_assigned");
  // Here the command is still untagged; it is the "+" that stops it, since a continuation tag does
  // not count as assigned.
  EXPECT_DEATH(Command::create("noop")->assign_tag(Tag::get_continuation()), "tag.is_assigned");
}

TEST(Command, AssignedConstructorRefusesUnassignedTags) {
  // "*" passes is_assigned() but not is_tagged(), and it is refused with null rather than by
  // stopping the process.
  EXPECT_EQ(Command::create_assigned(Tag::get_untagged(), "noop"), nullptr);
  auto ok = Command::create_assigned(Tag::create("b7"), "noop");
  ASSERT_TRUE(ok);
  EXPECT_EQ(ok->to_string(), "b7 noop");
}

TEST(Tag, FixedTagsAndPredicates) {
  Mirel::Imap::init();
  Mirel::Imap::init();
  // Counts calls, not first-time work, so the exact number holds only while nothing else in the
  // same process calls init() before this test.
  EXPECT_EQ(Mirel::Imap::init_count(), 2u);
  // Comparing shared pointers compares addresses, so this proves that one object is shared, not
  // just equal text.
  EXPECT_EQ(Tag::get_untagged(), Tag::get_untagged());
  EXPECT_EQ(Tag::get_continuation()->get_ascii(), "+");
  EXPECT_EQ(Tag::get_unassigned()->get_ascii(), "----");
  // The two predicates differ on "*" alone: it is assigned, yet not tagged.
  EXPECT_TRUE(Tag::get_untagged()->is_assigned());
  EXPECT_FALSE(Tag::get_continuation()->is_assigned());
  EXPECT_FALSE(Tag::get_unassigned()->is_assigned());
  for (auto& fixed : {Tag::get_untagged(), Tag::get_continuation(), Tag::get_unassigned()})
    EXPECT_FALSE(fixed->is_tagged());
  EXPECT_TRUE(Tag::create("a001")->is_tagged());
  EXPECT_TRUE(Tag::get_continuation()->is_continuation());

  EXPECT_FALSE(Tag::is_tag(QuotedStringParameter("a001")));
  EXPECT_FALSE(Tag::is_tag(UnquotedStringParameter("")));
  EXPECT_TRUE(Tag::is_tag(UnquotedStringParameter("*")));
  EXPECT_TRUE(Tag::is_tag(UnquotedStringParameter("+")));
  EXPECT_FALSE(Tag::is_tag(UnquotedStringParameter("a(1")));
  // "+" is a tag only when it stands alone, not inside a longer text.
  EXPECT_FALSE(Tag::is_tag(UnquotedStringParameter("a+1")));
  EXPECT_TRUE(Tag::is_tag(UnquotedStringParameter("a001")));
}

TEST(Tag, EqualityAndHashByText) {
  auto a = Tag::create("a001");
  auto b = Tag::create("a001");
  EXPECT_TRUE(a->equal_to(*b));
  EXPECT_EQ(a->hash(), b->hash());
  // Tags compare by exact bytes, so case matters.
  EXPECT_FALSE(a->equal_to(*Tag::create("A001")));
  // The set holds pointers but hashes and compares the tags behind them. That is why b, a separate
  // object with the same text, finds a.
  std::unordered_set<std::shared_ptr<Tag>, Halcyra::ValueHash<Tag>, Halcyra::ValueEqual<Tag>> waiting{a};
  EXPECT_EQ(waiting.count(b), 1u);
}

}  // namespace
}  // namespace Mirel::Imap::Test
