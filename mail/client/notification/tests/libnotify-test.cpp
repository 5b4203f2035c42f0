// The notifier in an application on the case's private bus, whose notification service is a mock
// that records every call: the summary form, the outbox's error notification shown once, clicks, and
// sounds through their seam.
#include <giomm/application.h>
#include <gtest/gtest.h>

#include "mail/client/notification/libnotify.h"
#include "mail/client/notification/new-messages-monitor.h"
#include "mail/client/notification/tests/announcing-folder.h"
#include "mail/client/notification/tests/notification-service.h"
#include "mail/engine/api/account-information.h"
#include "mail/engine/app/tests/memory-account.h"
#include "tests/support/log-capture.h"
#include "tests/support/main-loop.h"

namespace {

using Mirel::AppTest::MemoryAccount;

using NotificationTest::AnnouncingFolder;

// One application for the process, as the program has one: the toolkit's notification backend frees
// its notifications with the application while their calls to the service may still be answered, and
// an answer that came in the next case then reached a freed notification.
Glib::RefPtr<Gio::Application> process_application() {
  static const Glib::RefPtr<Gio::Application> app = [] {
    auto made = Gio::Application::create("org.halcyra.mail.notifytest", Gio::APPLICATION_NON_UNIQUE);
    made->register_application();
    return made;
  }();
  return app;
}

class LibnotifyTest : public ::testing::Test {
 protected:
  void SetUp() override {
    Halcyra::Test::LogCapture::install(true);
    app = process_application();
    account->get_information()->set_email(std::string("ada@example.org"));
    inbox = std::make_shared<AnnouncingFolder>(account, account->root_path()->get_child("INBOX"),
                                               Mirel::SpecialFolderType::INBOX);
    monitor->add_folder(inbox);
    notifier = std::make_unique<Libnotify>(monitor, *app.operator->());
  }
  void TearDown() override {
    notifier.reset();
    Libnotify::set_sound_player({});
  }
  void arrive(const std::vector<int>& numbers) {
    Mirel::Folder::IdList ids;
    for (int n : numbers) {
      Mirel::AppTest::Message m;
      m.number = n;
      m.unread = true;
      m.subject = "Re: Hello";
      account->store(m);
      ids.push_back(account->id(n));
    }
    inbox->place(numbers);
    inbox->notify_email_locally_appended(ids);
  }
  // "summary | body" of each notification sent.
  std::vector<std::string> sent() {
    std::vector<std::string> out;
    for (const auto& n : service.notifications) out.push_back(n.summary + " | " + n.body);
    return out;
  }
  bool wait_for_sent(size_t n) { return Halcyra::Test::run_until([&] { return sent().size() >= n; }, 30000); }

  NotificationTest::NotificationService service;
  Glib::RefPtr<Gio::Application> app;
  std::shared_ptr<MemoryAccount> account = MemoryAccount::create();
  std::shared_ptr<AnnouncingFolder> inbox;
  std::shared_ptr<NewMessagesMonitor> monitor = NewMessagesMonitor::create();
  std::unique_ptr<Libnotify> notifier;
};

// Without a sender the one new e-mail is told as a count, titled with the account's address; a
// click on it carries no folder and no e-mail. Several at once give the count and the folder's total.
TEST_F(LibnotifyTest, SummariesCountTheNewMailAndTheirClickCarriesNothing) {
  EXPECT_EQ(unsigned(monitor->get_required_fields()), 530u);
  arrive({1});
  ASSERT_TRUE(wait_for_sent(1));
  EXPECT_EQ(sent().back(), "ada@example.org | 1 new message");
  arrive({2, 3, 4});
  ASSERT_TRUE(wait_for_sent(2));
  EXPECT_EQ(sent().back(), "ada@example.org | 3 new messages, 4 new messages total");
  int clicks = 0;
  Halcyra::ScopedConnection c{notifier->signal_invoked().connect([&](const auto& folder, const auto& email) {
    ++clicks;
    EXPECT_FALSE(folder);
    EXPECT_FALSE(email);
  })};
  notifier->notification_clicked();
  EXPECT_EQ(clicks, 1);
}

TEST_F(LibnotifyTest, TheErrorNotificationShowsOnceUntilCleared) {
  notifier->set_error_notification("Error sending email", "Mail encountered an error sending an email.");
  notifier->set_error_notification("Error sending email", "Mail encountered an error sending an email.");
  ASSERT_TRUE(wait_for_sent(1));
  notifier->clear_error_notification();
  notifier->set_error_notification("Error saving sent mail", "Mail encountered an error saving a sent message.");
  ASSERT_TRUE(wait_for_sent(2));
  EXPECT_EQ(sent(), (std::vector<std::string>{"Error sending email | Mail encountered an error sending an email.",
                                             "Error saving sent mail | Mail encountered an error saving a sent message."}));
}

TEST_F(LibnotifyTest, SoundsGoThroughTheSeam) {
  std::vector<std::string> played;
  Libnotify::set_sound_player([&](const std::string& id) { played.push_back(id); });
  Libnotify::play_sound("message-sent-email");
  EXPECT_EQ(played, std::vector<std::string>{"message-sent-email"});
}

}  // namespace
