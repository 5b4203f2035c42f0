// The threading model: conversations, their date orders and Message-ID counts, and the set's merges,
// trims and evaporations, over an account held in memory.
#include "mail/engine/app/tests/conversation-fixture.h"

namespace Mirel::AppTest {
namespace {

using App::Conversation;
using App::ConversationLocation;
using App::ConversationMonitor;
using App::ConversationOrdering;
using App::ConversationSet;

// SetUp only creates the monitor and takes the set from it; emails reach the set when a test hands
// them over, so each test decides what is in a batch and in which order.
class ConversationSetTest : public ConversationFixture {
 protected:
  void SetUp() override {
    ConversationFixture::SetUp();
    monitor = ConversationMonitor::create(inbox, FolderOpenFlags::NONE, EmailField::NONE, 10);
    set = monitor->get_conversation_set();
  }
  // Takes the numbers that write() returned and runs the asynchronous add to its end, so the set
  // is already updated when the result comes back. An error from the add leaves through run(),
  // which FailedMergeLosesNoEmail relies on.
  ConversationSet::AddResult add(const std::vector<int>& numbers) {
    return run(set->add_all_emails_async(emails(numbers), *monitor));
  }

  // Conversation::create is given this monitor as a raw pointer, so the field has to keep it alive
  // for as long as a test uses such a conversation.
  std::shared_ptr<ConversationMonitor> monitor;
  std::shared_ptr<ConversationSet> set;
};

TEST_F(ConversationSetTest, ReplyJoinsItsParentInEitherOrder) {
  for (bool parent_first : {true, false}) {
    SCOPED_TRACE(parent_first);
    // Replaces the monitor and the set for each round. With the first round's emails still in the
    // set, the sizes checked below would carry over into the second.
    SetUp();
    int a = write({"<a@x>"}, inbox);
    // The In-Reply-To is empty, so References alone has to tie this email to its parent.
    int b = write({"<b@x>", "", {"<a@x>"}}, inbox);
    auto result = add(parent_first ? std::vector{a, b} : std::vector{b, a});
    // Both emails come in one batch, so the second joins a conversation that the batch itself
    // created. That conversation is reported once as added and not again as appended.
    ASSERT_EQ(result.added.size(), 1u);
    EXPECT_TRUE(result.appended.empty());
    EXPECT_TRUE(result.removed.empty());
    EXPECT_EQ(sorted_numbers(*result.added[0]), (std::vector{a, b}));
    EXPECT_EQ(set->get_size(), 1);
    EXPECT_EQ(set->get_email_count(), 2);
  }
}

// An email naming two conversations merges them into the larger one, whichever is met first.
TEST_F(ConversationSetTest, MergeKeepsTheLargerConversation) {
  for (bool larger_first : {true, false}) {
    SCOPED_TRACE(larger_first);
    SetUp();
    std::vector<int> big_nums, small_nums;
    auto make_big = [&] {
      // Each email answers the one before it, which makes a single conversation of three. A braced
      // list is evaluated from left to right, so big_nums[0] is <x1@x>.
      big_nums = {write({"<x1@x>"}, inbox), write({"<x2@x>", "<x1@x>"}, inbox),
                  write({"<x3@x>", "<x2@x>"}, inbox)};
    };
    auto make_small = [&] { small_nums = {write({"<y1@x>"}, inbox)}; };
    // Only the order of writing changes here; the set receives the big conversation first in both
    // rounds. What the joiner meets first is varied by swapping its two headers below.
    if (larger_first) {
      make_big();
      make_small();
    } else {
      make_small();
      make_big();
    }
    add(big_nums);
    add(small_nums);
    ASSERT_EQ(set->get_size(), 2);
    auto big = set->get_by_email_identifier(account->id(big_nums[0]));
    auto small = set->get_by_email_identifier(account->id(small_nums[0]));

    // In-Reply-To names the big one, References the small one (and the reverse in the second round).
    int joiner = larger_first ? write({"<j@x>", "<x3@x>", {"<y1@x>"}}, inbox)
                              : write({"<j@x>", "<y1@x>", {"<x3@x>"}}, inbox);
    auto result = add({joiner});

    EXPECT_TRUE(result.added.empty());
    ASSERT_EQ(result.removed, (std::vector{small}));
    ASSERT_EQ(result.appended.size(), 1u);
    // Appended emails are looked up by the surviving conversation. They include the email moved
    // over from the small one as well as the joiner, so a listener can update from this entry
    // alone.
    auto* appended = result.appended.get(big);
    ASSERT_NE(appended, nullptr);
    std::vector<int> appended_nums = numbers_of(*appended);
    std::sort(appended_nums.begin(), appended_nums.end());
    EXPECT_EQ(appended_nums, (std::vector{small_nums[0], joiner}));
    EXPECT_EQ(set->get_size(), 1);
    // Three emails of its own, one moved and the joiner make 5. The losing conversation is emptied
    // and has no owner, although this test still holds a pointer to it.
    EXPECT_EQ(big->get_count(), 5);
    EXPECT_EQ(small->get_count(), 0);
    EXPECT_EQ(small->get_owner(), nullptr);
    EXPECT_EQ(set->get_by_email_identifier(account->id(small_nums[0])), big);
    EXPECT_TRUE(set->has_message_id(RFC822::MessageID::create("<y1@x>")));
  }
}

// A merge that cannot learn the folders of the moved emails leaves every email where it was.
TEST_F(ConversationSetTest, FailedMergeLosesNoEmail) {
  int x = write({"<x@x>"}, inbox);
  int y = write({"<y@x>"}, inbox);
  add({x});
  add({y});
  int joiner = write({"<j@x>", "<x@x>", {"<y@x>"}}, inbox);
  // The batch's own lookup succeeds; the merge's fails.
  account->containing_error = engine_error(11, "store went away");
  // The limit is relative to the lookups already made by the two adds above. Had they made 2, the
  // limit would be 3: the third lookup passes and the fourth throws.
  account->containing_error_after = account->containing_lookups + 1;
  EXPECT_THROW(add({joiner}), Glib::Error);
  // The two emails are x and y, still in separate conversations; the joiner is not counted after
  // the failed batch.
  EXPECT_EQ(set->get_email_count(), 2);
  EXPECT_EQ(set->get_size(), 2);
  EXPECT_NE(set->get_by_email_identifier(account->id(x)), nullptr);
  EXPECT_NE(set->get_by_email_identifier(account->id(y)), nullptr);
}

TEST_F(ConversationSetTest, EmailWithoutReferencesStandsAloneAndDuplicatesAreSkipped) {
  // Both emails have an empty Message-ID. The empty text must not count as a shared identifier, or
  // the two would be threaded together.
  int a = write({""}, inbox);
  int b = write({""}, inbox);
  // The repeated number tests a duplicate inside one batch; the next add tests one against an
  // email the set already holds.
  auto first = add({a, b, a});
  EXPECT_EQ(first.added.size(), 2u);
  auto again = add({a});
  EXPECT_TRUE(again.added.empty());
  EXPECT_TRUE(again.appended.empty());
  EXPECT_EQ(set->get_email_count(), 2);
}

// Removal: trimmed while emails remain in the folder, gone once the last one in the folder leaves
// (even with emails elsewhere), and never both.
TEST_F(ConversationSetTest, RemovalTrimsOrEvaporates) {
  struct Case {
    const char* name;
    std::vector<int> remove;  // indexes into {inbox parent, inbox reply, sent reply}
    bool evaporates;
  };
  for (const auto& c : std::vector<Case>{{"one of two in folder", {1}, false},
                                         {"last in folder, one in sent", {0, 1}, true},
                                         {"unknown id", {}, false}}) {
    SCOPED_TRACE(c.name);
    SetUp();
    std::vector<int> nums = {write({"<p@x>"}, inbox), write({"<r@x>", "<p@x>"}, inbox),
                             write({"<s@x>", "<r@x>"}, sent)};
    add(nums);
    auto conversation = set->get_conversations().front();
    // An identifier the set does not know goes into each case, so it must be passed over without
    // disturbing the known ones beside it. In the last case it is the only one, and nothing is
    // trimmed.
    Folder::IdList ids = {account->id(999)};
    for (int i : c.remove) {
      ids.push_back(account->id(nums[i]));
      // The email has to leave the folder before the set is asked, because the removal checks what
      // the folder still holds. In the second case the reply in Sent remains, yet nothing is left
      // in Inbox, so the whole conversation goes.
      inbox->expunge({nums[i]});
    }
    auto result = run(set->remove_emails_and_check_in_folder_async(ids, account, inbox->get_path()));
    if (c.evaporates) {
      EXPECT_EQ(result.removed, (std::vector{conversation}));
      EXPECT_TRUE(result.trimmed.empty());
      EXPECT_TRUE(set->get_is_empty());
      EXPECT_EQ(conversation->get_owner(), nullptr);
    } else {
      EXPECT_TRUE(result.removed.empty());
      EXPECT_EQ(result.trimmed.size(), c.remove.empty() ? 0u : 1u);
      EXPECT_EQ(set->get_size(), 1);
    }
  }
}

TEST_F(ConversationSetTest, RemovingTheLastEmailReportsRemovedNotTrimmed) {
  int a = write({"<a@x>"}, inbox);
  add({a});
  auto conversation = set->get_conversations().front();
  // This removal is given no folder to check; the conversation goes because it has no emails left,
  // and its Message-ID leaves the set's lookup with it.
  auto result = set->remove_all_emails_by_identifier({account->id(a)});
  EXPECT_EQ(result.removed, (std::vector{conversation}));
  EXPECT_TRUE(result.trimmed.empty());
  EXPECT_FALSE(set->has_message_id(RFC822::MessageID::create("<a@x>")));
}

// These tests create conversations directly and leave the set empty, so what they see comes from
// the conversation alone.
class ConversationTest : public ConversationSetTest {};

// A Message-ID stays while any email names it; it is reported gone with the last one.
TEST_F(ConversationTest, MessageIdsAreCountedPerEmail) {
  int a = write({"<a@x>", "<shared@x>"}, inbox);
  int b = write({"<b@x>", "", {"<shared@x>"}}, inbox);
  auto conversation = Conversation::create(monitor.get());
  ASSERT_TRUE(conversation->add(email(a), nullptr));
  ASSERT_TRUE(conversation->add(email(b), nullptr));
  // A refused duplicate must leave the counts alone as well. If <shared@x> were counted again
  // here, it would still be held after both emails are removed below.
  EXPECT_FALSE(conversation->add(email(a), nullptr));
  EXPECT_EQ(conversation->get_message_ids().size(), 3u);

  auto gone = conversation->remove(email(a));
  ASSERT_TRUE(gone);
  // Only <a@x> goes, since the second email still names <shared@x>. Removing that email then
  // releases <b@x> and <shared@x> together, hence 2.
  EXPECT_EQ(gone->size(), 1u);
  EXPECT_TRUE(gone->count(RFC822::MessageID::create("<a@x>")));
  gone = conversation->remove(email(b));
  ASSERT_TRUE(gone);
  EXPECT_EQ(gone->size(), 2u);
  EXPECT_TRUE(gone->count(RFC822::MessageID::create("<shared@x>")));
  EXPECT_TRUE(conversation->get_message_ids().empty());
}

// Four sorted views; equal dates fall back to the identifiers' order, reversed when descending.
TEST_F(ConversationTest, DateOrders) {
  // The two numbers are the sent date and the received date. The third and fourth emails tie on
  // sent date 200, the second and third on received date 200, so both kinds of view have a tie to
  // settle.
  int n1 = write({"<1@x>", "", {}, 300, 100}, inbox);
  int n2 = write({"<2@x>", "", {}, 100, 200}, inbox);
  int n3 = write({"<3@x>", "", {}, 200, 200}, sent);
  int n4 = write({"<4@x>", "", {}, 200, 50}, inbox);
  auto conversation = Conversation::create(monitor.get());
  // Added in neither date nor identifier order, so a view that merely kept the order of arrival
  // would fail.
  for (int n : {n3, n1, n4, n2}) {
    Conversation::PathList paths;
    for (const auto& f : account->folders_of(n)) paths.push_back(f->get_path());
    conversation->add(email(n), &paths);
  }
  struct Case {
    ConversationOrdering ordering;
    std::vector<int> expected;
  };
  for (const auto& c : std::vector<Case>{
           {ConversationOrdering::SENT_DATE_ASCENDING, {n2, n3, n4, n1}},
           {ConversationOrdering::SENT_DATE_DESCENDING, {n1, n4, n3, n2}},
           {ConversationOrdering::RECV_DATE_ASCENDING, {n4, n1, n2, n3}},
           {ConversationOrdering::RECV_DATE_DESCENDING, {n3, n2, n1, n4}},
       }) {
    SCOPED_TRACE(App::to_string(c.ordering));
    EXPECT_EQ(numbers_of(conversation->get_emails(c.ordering, ConversationLocation::ANYWHERE)), c.expected);
  }
  EXPECT_EQ(numbers_of(conversation->get_emails(ConversationOrdering::RECV_DATE_DESCENDING,
                                                ConversationLocation::OUT_OF_FOLDER)),
            (std::vector{n3}));
  // The newest received lies in Sent: in-folder lookups skip it, the fallback kinds do not.
  struct Lookup {
    ConversationLocation location;
    int expected;  // 0 for none
  };
  // A two-part location uses its first half if that has an email and turns to the second only when
  // it is empty, so IN_FOLDER_OUT_OF_FOLDER gives n2. ANYWHERE has n2 and n3 tied at 200, and the
  // higher identifier wins.
  for (const auto& c : std::vector<Lookup>{{ConversationLocation::IN_FOLDER, n2},
                                           {ConversationLocation::OUT_OF_FOLDER, n3},
                                           {ConversationLocation::IN_FOLDER_OUT_OF_FOLDER, n2},
                                           {ConversationLocation::OUT_OF_FOLDER_IN_FOLDER, n3},
                                           {ConversationLocation::ANYWHERE, n3}}) {
    SCOPED_TRACE(App::to_string(c.location));
    auto latest = conversation->get_latest_recv_email(c.location);
    ASSERT_TRUE(latest);
    EXPECT_EQ(std::static_pointer_cast<TestId>(latest->get_id())->number, c.expected);
  }

  // Removing keeps the other views sorted and whole.
  conversation->remove(email(n4));
  EXPECT_EQ(numbers_of(conversation->get_emails(ConversationOrdering::SENT_DATE_ASCENDING,
                                                ConversationLocation::ANYWHERE)),
            (std::vector{n2, n3, n1}));
}

TEST_F(ConversationTest, NothingInFolderAndOrphans) {
  int a = write({"<a@x>", "", {}, 10, 10}, sent);
  auto conversation = Conversation::create(monitor.get());
  Conversation::PathList paths = {sent->get_path()};
  conversation->add(email(a), &paths);
  EXPECT_TRUE(conversation->get_emails(ConversationOrdering::NONE, ConversationLocation::IN_FOLDER).empty());
  EXPECT_EQ(conversation->get_latest_recv_email(ConversationLocation::IN_FOLDER), nullptr);
  EXPECT_NE(conversation->get_latest_recv_email(ConversationLocation::IN_FOLDER_OUT_OF_FOLDER), nullptr);

  // The account reporting the email gone from Inbox (where it never was) changes nothing; from Sent it
  // takes the folder away.
  int b = write({"<b@x>"}, inbox);
  Conversation::PathList inbox_paths = {inbox->get_path()};
  conversation->add(email(b), &inbox_paths);
  EXPECT_TRUE(conversation->is_in_current_folder(account->id(b)));
  // The conversation knows this email in Inbox alone, so a report about Trash takes nothing away
  // and the later one about Inbox does.
  account->notify_email_removed(trash, {account->id(b)});
  EXPECT_TRUE(conversation->is_in_current_folder(account->id(b)));
  account->notify_email_removed(inbox, {account->id(b)});
  EXPECT_FALSE(conversation->is_in_current_folder(account->id(b)));

  conversation->clear_owner();
  conversation->add(email(a), nullptr);  // still readable and changeable as an orphan
  // The email added again was already there, so the count stays at two. The other one still counts
  // although it has lost its only folder.
  EXPECT_EQ(conversation->get_count(), 2);
}

TEST_F(ConversationTest, FlagPredicatesIgnoreUnloadedFlags) {
  int a = write({"<a@x>"}, inbox);
  // Unloaded flags mean unknown, not read: the email counts neither as unread nor as read. That is
  // why has_any_read_message() stays false even after an unread email joins it.
  account->message(a).missing = EmailField::FLAGS;
  auto conversation = Conversation::create(monitor.get());
  conversation->add(email(a), nullptr);
  EXPECT_FALSE(conversation->is_unread());
  EXPECT_FALSE(conversation->is_flagged());
  EXPECT_FALSE(conversation->has_any_read_message());

  int b = write({"<b@x>"}, inbox);
  account->message(b).unread = true;
  conversation->add(email(b), nullptr);
  EXPECT_TRUE(conversation->is_unread());
  EXPECT_FALSE(conversation->has_any_read_message());
}

TEST_F(ConversationTest, CountInFolderAsksTheAccount) {
  int a = write({"<a@x>"}, inbox);
  int b = write({"<b@x>", "<a@x>"}, sent);
  int c = write({"<c@x>", "<a@x>"}, nullptr);
  auto conversation = Conversation::create(monitor.get());
  // No paths are passed, so the conversation has no folders of its own to count from and the
  // numbers below must come from the account.
  for (int n : {a, b, c}) conversation->add(email(n), nullptr);
  EXPECT_EQ(run(conversation->get_count_in_folder_async(account, inbox->get_path())), 1);
  // The conversation is not told of this placement. The count for Sent still becomes 2, the reply
  // and the parent, because the account is asked anew.
  sent->place({a});
  EXPECT_EQ(run(conversation->get_count_in_folder_async(account, sent->get_path())), 2);
  EXPECT_EQ(run(conversation->get_count_in_folder_async(account, trash->get_path())), 0);
  account->containing_error = engine_error(11, "gone");
  // A failed lookup is raised to the caller; a count of 0 would look the same as an empty folder.
  EXPECT_THROW(run(conversation->get_count_in_folder_async(account, inbox->get_path())), Glib::Error);
}

}  // namespace
}  // namespace Mirel::AppTest
