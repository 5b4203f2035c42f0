/*
 * Builds a mailbox in memory for a test and notes what a conversation monitor announces about it.
 * write() gives each email a number, and tests use that number to place, deliver or expunge the
 * email and to compare it with what a conversation holds. run() carries a coroutine to its end
 * from ordinary test code. A recorder hears only what is emitted after its construction, so it has
 * to exist before monitoring starts.
 */
#pragma once
// An account with an inbox, sent, trash and drafts folder, a way to write emails into it in one line,
// and a recorder of a monitor's signals.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "mail/engine/app/conversation-monitor/conversation-monitor.h"
#include "mail/engine/app/tests/memory-account.h"
#include "tests/support/main-loop.h"

namespace Mirel::AppTest {

using App::Conversation;
using App::ConversationLocation;
using App::ConversationOrdering;

// Tests fill this by position, as in {"<r@x>", "<p@x>", {"<p@x>"}, 20, 20}, so reordering the
// fields changes what they mean. Message-IDs are written with their angle brackets.
struct Mail {
  std::string id;
  std::string reply_to = "";
  std::vector<std::string> references = {};
  int64_t sent = 0;
  int64_t received = 0;
};

class ConversationFixture : public ::testing::Test {
 protected:
  void SetUp() override {
    account = MemoryAccount::create();
    inbox = account->add_folder("INBOX", SpecialFolderType::INBOX);
    sent = account->add_folder("Sent", SpecialFolderType::SENT);
    trash = account->add_folder("Trash", SpecialFolderType::TRASH);
    drafts = account->add_folder("Drafts", SpecialFolderType::DRAFTS);
  }

  // Stores the email and places it in `folder` (none: in no folder); answers its number.
  int write(const Mail& mail, const std::shared_ptr<MemoryFolder>& folder) {
    Message message;
    message.message_id = mail.id;
    // An empty reply_to leaves the list empty rather than holding one empty Message-ID.
    if (!mail.reply_to.empty()) message.in_reply_to = {mail.reply_to};
    message.references = mail.references;
    message.sent = mail.sent;
    message.received = mail.received;
    // Storing comes first because it yields the number that the folder places. With no folder the
    // email exists in the store alone, and a test can deliver it later.
    int number = account->store(message);
    if (folder) folder->place({number});
    return number;
  }
  std::shared_ptr<Email> email(int number) { return account->make_email(number); }
  std::vector<std::shared_ptr<Email>> emails(const std::vector<int>& numbers) {
    std::vector<std::shared_ptr<Email>> list;
    for (int n : numbers) list.push_back(email(n));
    return list;
  }
  static std::vector<int> numbers_of(const Conversation::EmailList& emails) {
    std::vector<int> numbers;
    // The cast is unchecked: each email must carry a TestId, as this account's emails do.
    for (const auto& e : emails) numbers.push_back(std::static_pointer_cast<TestId>(e->get_id())->number);
    return numbers;
  }
  static std::vector<int> sorted_numbers(const Conversation& conversation) {
    auto numbers =
        numbers_of(conversation.get_emails(ConversationOrdering::NONE, ConversationLocation::ANYWHERE));
    // The emails were asked for in no particular order, so sorting is what lets a test compare
    // against a fixed list.
    std::sort(numbers.begin(), numbers.end());
    return numbers;
  }

  template <class T>
  T run(Halcyra::Task<T> task) {
    return Halcyra::Test::run_task(std::move(task));
  }

 public:
  std::shared_ptr<MemoryAccount> account;
  std::shared_ptr<MailFolder> inbox, sent, trash, drafts;
};

// Every signal of a monitor as one line, in order.
class MonitorRecorder {
 public:
  // The handlers capture this object's address, so a recorder must stay where it was built.
  explicit MonitorRecorder(App::ConversationMonitor& monitor) {
    using App::Conversation;
    c_ += monitor.signal_scan_started().connect([this] { log.push_back("scan-started"); });
    c_ += monitor.signal_scan_error().connect([this](const Glib::Error&) { log.push_back("scan-error"); });
    c_ += monitor.signal_scan_completed().connect([this] { log.push_back("scan-completed"); });
    c_ += monitor.signal_seed_completed().connect([this] { log.push_back("seed-completed"); });
    c_ += monitor.signal_monitoring_started().connect([this] { log.push_back("monitoring-started"); });
    c_ += monitor.signal_monitoring_stopped().connect([this] { log.push_back("monitoring-stopped"); });
    c_ += monitor.signal_conversations_added().connect([this](const auto& list) {
      // One line per signal, not per conversation: five announced together give a single "added
      // 5".
      log.push_back("added " + std::to_string(list.size()));
      added.insert(added.end(), list.begin(), list.end());
    });
    c_ += monitor.signal_conversation_removed().connect([this](const std::shared_ptr<Conversation>& c) {
      log.push_back("removed");
      // Holding the pointer keeps a removed conversation alive, so a test can still inspect it.
      removed.push_back(c);
    });
    c_ += monitor.signal_conversation_appended().connect(
        [this](const std::shared_ptr<Conversation>& c, const Conversation::EmailList& emails) {
          log.push_back("appended " + std::to_string(emails.size()));
          appended.emplace_back(c, emails);
        });
    c_ += monitor.signal_conversation_trimmed().connect(
        [this](const std::shared_ptr<Conversation>& c, const Conversation::EmailList& emails) {
          log.push_back("trimmed " + std::to_string(emails.size()));
          trimmed.emplace_back(c, emails);
        });
    c_ += monitor.signal_email_flags_changed().connect(
        [this](const std::shared_ptr<Conversation>&, const std::shared_ptr<Email>&) {
          log.push_back("flags");
        });
  }
  // Matches whole lines: "added 1" does not count "added 10".
  int count(const std::string& line) const { return int(std::count(log.begin(), log.end(), line)); }

  std::vector<std::string> log;
  // Clearing log does not empty these lists; they keep growing over the recorder's life.
  std::vector<std::shared_ptr<App::Conversation>> added, removed;
  std::vector<std::pair<std::shared_ptr<App::Conversation>, App::Conversation::EmailList>> appended, trimmed;

 private:
  // Declared last, so it is destroyed before the log and lists the handlers write to.
  Halcyra::Connections c_;
};

}  // namespace Mirel::AppTest
