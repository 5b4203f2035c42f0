// The new-message monitor over folders held in memory: what it counts, what it announces, and what
// retires a new e-mail.
#include <gtest/gtest.h>

#include "mail/client/notification/new-messages-monitor.h"
#include "mail/client/notification/tests/announcing-folder.h"
#include "mail/engine/api/email-flags.h"
#include "mail/engine/app/tests/memory-account.h"
#include "tests/support/log-capture.h"
#include "tests/support/main-loop.h"

namespace {

using Mirel::SpecialFolderType;
using Mirel::AppTest::MailFolder;
using Mirel::AppTest::MemoryAccount;

using NotificationTest::AnnouncingFolder;

class NewMessagesMonitorTest : public ::testing::Test {
 protected:
  void SetUp() override {
    Halcyra::Test::LogCapture::install(true);
    inbox = std::make_shared<AnnouncingFolder>(account, account->root_path()->get_child("INBOX"),
                                               SpecialFolderType::INBOX);
    monitor->add_folder(inbox);
    arrived_c = monitor->signal_new_messages_arrived().connect(
        [this](const auto&, int total, int added) { events.push_back("arrived " + std::to_string(total) + " " + std::to_string(added)); });
    retired_c = monitor->signal_new_messages_retired().connect(
        [this](const auto&, int total) { events.push_back("retired " + std::to_string(total)); });
  }

  // Stores the messages in the inbox and announces them as having arrived; waits for the listing.
  void arrive(const std::vector<int>& numbers, bool unread = true) {
    Mirel::Folder::IdList ids;
    for (int n : numbers) {
      Mirel::AppTest::Message m;
      m.number = n;
      m.unread = unread;
      m.subject = "Subject " + std::to_string(n);
      if (!account->has_message(n)) account->store(m);
      ids.push_back(account->id(n));
    }
    inbox->place(numbers);
    const size_t before = events.size();
    inbox->notify_email_locally_appended(ids);
    Halcyra::Test::drain_main_loop();
    (void)before;
  }
  Mirel::Folder::IdList ids(const std::vector<int>& numbers) {
    Mirel::Folder::IdList out;
    for (int n : numbers) out.push_back(account->id(n));
    return out;
  }
  void flags_changed(const std::vector<int>& numbers) {
    Mirel::Folder::FlagMap map;
    for (int n : numbers) map.emplace(account->id(n), Mirel::EmailFlags::create());
    inbox->notify_email_flags_changed(map);
  }

  std::shared_ptr<MemoryAccount> account = MemoryAccount::create();
  std::shared_ptr<AnnouncingFolder> inbox;
  std::shared_ptr<NewMessagesMonitor> monitor = NewMessagesMonitor::create();
  std::vector<std::string> events;
  Halcyra::ScopedConnection arrived_c, retired_c;
};

TEST_F(NewMessagesMonitorTest, CountsUnreadArrivalsOnce) {
  arrive({1, 2});
  EXPECT_EQ(events, (std::vector<std::string>{"arrived 2 2"}));
  EXPECT_EQ(monitor->get_total_new_messages(), 2);
  arrive({3});
  EXPECT_EQ(events.back(), "arrived 3 1");
  EXPECT_EQ(monitor->get_last_new_message()->get_id()->to_string(), account->id(3)->to_string());
  EXPECT_EQ(monitor->get_last_new_message_folder(), inbox);
  // Read on arrival, or announced again: nothing.
  arrive({4}, false);
  arrive({3});
  EXPECT_EQ(events.size(), 2u);
  EXPECT_EQ(monitor->get_new_message_count(inbox), 3);
  EXPECT_TRUE(monitor->are_any_new_messages(inbox, ids({4, 2})));
  EXPECT_FALSE(monitor->are_any_new_messages(inbox, ids({4})));
}

TEST_F(NewMessagesMonitorTest, AnyFlagChangeOrRemovalRetires) {
  arrive({1, 2, 3});
  flags_changed({1});
  EXPECT_EQ(events.back(), "retired 2");
  // The last new message goes with its own retirement only.
  inbox->notify_email_removed(ids({2}));
  EXPECT_EQ(events.back(), "retired 1");
  EXPECT_TRUE(monitor->get_last_new_message());
  inbox->notify_email_removed(ids({3}));
  EXPECT_FALSE(monitor->get_last_new_message());
  EXPECT_FALSE(monitor->get_last_new_message_folder());
  // Not new: nothing.
  const size_t before = events.size();
  inbox->notify_email_removed(ids({1}));
  EXPECT_EQ(events.size(), before);
  EXPECT_EQ(monitor->get_total_new_messages(), 0);
}

TEST_F(NewMessagesMonitorTest, ClearingAndRemovingLowerTheTotal) {
  auto other = std::make_shared<AnnouncingFolder>(account, account->root_path()->get_child("Other"),
                                                  SpecialFolderType::INBOX);
  monitor->add_folder(other);
  arrive({1, 2});
  monitor->clear_new_messages(inbox);
  EXPECT_EQ(events.back(), "retired 0");
  EXPECT_EQ(monitor->get_total_new_messages(), 0);
  monitor->clear_new_messages(inbox);
  EXPECT_EQ(events.size(), 2u);

  arrive({3, 4, 5, 6});
  EXPECT_EQ(monitor->get_total_new_messages(), 4);
  std::vector<std::shared_ptr<Mirel::Folder>> removed;
  Halcyra::ScopedConnection c{monitor->signal_folder_removed().connect([&](const auto& f) { removed.push_back(f); })};
  monitor->remove_folder(inbox);
  EXPECT_EQ(monitor->get_total_new_messages(), 0);
  EXPECT_EQ(removed, std::vector<std::shared_ptr<Mirel::Folder>>{inbox});
  monitor->remove_folder(inbox);
  EXPECT_EQ(removed.size(), 1u);
  EXPECT_EQ(monitor->get_folders(), std::vector<std::shared_ptr<Mirel::Folder>>{other});
}

// A folder removed while its listing is under way counts nothing from it afterwards.
TEST_F(NewMessagesMonitorTest, AListingThatEndsAfterTheFolderWentCountsNothing) {
  Mirel::AppTest::Message m;
  m.number = 1;
  m.unread = true;
  account->store(m);
  inbox->place({1});
  inbox->notify_email_locally_appended(ids({1}));
  monitor->remove_folder(inbox);
  Halcyra::Test::drain_main_loop();
  EXPECT_TRUE(events.empty());
  EXPECT_EQ(monitor->get_total_new_messages(), 0);
}

TEST_F(NewMessagesMonitorTest, WithoutARuleEveryFolderIsAnnounced) {
  EXPECT_TRUE(monitor->should_notify_new_messages(inbox));
  auto ruled = NewMessagesMonitor::create([this](const auto& folder) { return folder != inbox; });
  EXPECT_FALSE(ruled->should_notify_new_messages(inbox));
  EXPECT_EQ(monitor->get_required_fields(), Mirel::EmailField::FLAGS);
  monitor->add_required_fields(Mirel::EmailField::ORIGINATORS | Mirel::EmailField::SUBJECT);
  EXPECT_EQ(unsigned(monitor->get_required_fields()), 530u);
}

}  // namespace
