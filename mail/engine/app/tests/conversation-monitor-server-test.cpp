// The conversation monitor over an account on Dovecot: threading with what the local store holds of
// other folders, and following deliveries and expunges that other clients make.
#include <chrono>
#include <set>

#include "mail/engine/app/conversation-monitor/conversation-monitor.h"
#include "mail/engine/app/tests/conversation-fixture.h"
#include "mail/engine/app/tests/server-account-fixture.h"

namespace Mirel::AppTest {
namespace {

using App::ConversationMonitor;
using Halcyra::Test::run_until;

class ConversationMonitorServerTest : public ServerAccountFixture<> {
 protected:
  void start_on_inbox() {
    monitor = ConversationMonitor::create(folder("INBOX"), FolderOpenFlags::NO_DELAY, EmailField::NONE, 10);
    recorder = std::make_unique<MonitorRecorder>(*monitor);
    ASSERT_TRUE(run(monitor->start_monitoring_async()));
    // The local load finds nothing; the reseed after the server side opened brings the inbox.
    ASSERT_TRUE(run_until([&] { return recorder->count("seed-completed") == 1; }, 60000));
    settle();
  }
  void settle() {
    ASSERT_TRUE(run_until(
        [&] {
          auto& queue = *monitor->get_operation_queue();
          return queue.get_queued().empty() && !queue.get_progress_monitor()->get_is_in_progress();
        },
        60000));
  }
  void TearDown() override {
    if (monitor && monitor->get_is_monitoring()) run(monitor->stop_monitoring_async());
    recorder.reset();
    monitor.reset();
    ServerAccountFixture::TearDown();
  }

  // The Message-IDs of the conversation holding `id`, sorted.
  std::set<std::string> thread_of(const std::string& id) {
    for (const auto& conversation : monitor->get_conversations()) {
      std::set<std::string> ids;
      for (const auto& email :
           conversation->get_emails(App::ConversationOrdering::NONE, App::ConversationLocation::ANYWHERE))
        ids.insert(email->get_message_id()->get_value());
      if (ids.count("<" + id + "@example.com>")) return ids;
    }
    return {};
  }
  static std::set<std::string> ids(std::initializer_list<const char*> names) {
    std::set<std::string> out;
    for (auto name : names) out.insert("<" + std::string(name) + "@example.com>");
    return out;
  }

  std::shared_ptr<ConversationMonitor> monitor;
  std::unique_ptr<MonitorRecorder> recorder;
};

// A reply in the inbox is joined by its parent stored from Sent; a parent that lies in Trash is not.
TEST_F(ConversationMonitorServerTest, ParentInSentJoinsButNotFromTrash) {
  server.deliver("Sent", threaded_message("sent-parent", "", 1));
  server.deliver("Trash", threaded_message("trash-parent", "", 2));
  server.deliver("INBOX", threaded_message("reply-to-sent", "sent-parent", 3));
  server.deliver("INBOX", threaded_message("reply-to-trash", "trash-parent", 4));
  store_locally("Sent");
  store_locally("Trash");

  start_on_inbox();
  EXPECT_EQ(monitor->get_conversation_count(), 2);
  EXPECT_EQ(thread_of("reply-to-sent"), ids({"sent-parent", "reply-to-sent"}));
  EXPECT_EQ(thread_of("reply-to-trash"), ids({"reply-to-trash"}));
}

// Mail delivered by another client reaches an open conversation as an append, and another client's
// expunge trims it; the conversation goes only when its last inbox email does.
TEST_F(ConversationMonitorServerTest, DeliveryAppendsAndExpungeTrims) {
  server.deliver("Sent", threaded_message("root", "", 1));
  server.deliver("INBOX", threaded_message("first", "root", 2));
  store_locally("Sent");
  start_on_inbox();
  ASSERT_EQ(monitor->get_conversation_count(), 1);
  auto conversation = monitor->get_conversations().front();
  recorder->log.clear();

  auto delivered = std::chrono::steady_clock::now();
  uint32_t later_uid = server.deliver("INBOX", threaded_message("later", "first", 3));
  ASSERT_TRUE(run_until([&] { return !recorder->appended.empty(); }, 30000));
  auto took = std::chrono::steady_clock::now() - delivered;
  RecordProperty("append_ms", int(std::chrono::duration_cast<std::chrono::milliseconds>(took).count()));
  settle();
  EXPECT_EQ(recorder->appended.front().first, conversation);
  ASSERT_EQ(recorder->appended.front().second.size(), 1u);
  EXPECT_EQ(recorder->appended.front().second.front()->get_message_id()->get_value(), "<later@example.com>");
  EXPECT_EQ(recorder->count("added 1"), 0);
  EXPECT_EQ(thread_of("later"), ids({"root", "first", "later"}));
  // The server announces the delivery to the open session at once; the engine's own pacing is well
  // below this bound.
  EXPECT_LT(took, std::chrono::seconds(10));

  server.expunge("INBOX", later_uid);
  ASSERT_TRUE(run_until([&] { return !recorder->trimmed.empty(); }, 30000));
  settle();
  EXPECT_EQ(recorder->trimmed.front().first, conversation);
  ASSERT_EQ(recorder->trimmed.front().second.size(), 1u);
  EXPECT_EQ(recorder->trimmed.front().second.front()->get_message_id()->get_value(), "<later@example.com>");
  EXPECT_EQ(thread_of("first"), ids({"root", "first"}));
  EXPECT_EQ(recorder->count("removed"), 0);

  // The last inbox email gone, its parent in Sent does not hold the conversation up.
  server.expunge("INBOX", server.uids("INBOX").front());
  ASSERT_TRUE(run_until([&] { return recorder->count("removed") == 1; }, 30000));
  settle();
  EXPECT_EQ(recorder->removed.front(), conversation);
  EXPECT_EQ(monitor->get_conversation_count(), 0);
}

// A cold store: the first window comes from the server, whose listing stores older mail as it goes;
// the window then grows downwards until it holds its conversations.
TEST_F(ConversationMonitorServerTest, WindowFillsFromTheServerToItsSize) {
  // Every third message answers the one before, so the newest 20 make fewer than 20 conversations.
  for (int i = 0; i < 40; ++i)
    server.deliver(
        "INBOX", threaded_message("m" + std::to_string(i), i % 3 == 2 ? "m" + std::to_string(i - 1) : "", i));
  monitor = ConversationMonitor::create(folder("INBOX"), FolderOpenFlags::NO_DELAY, EmailField::NONE, 20);
  recorder = std::make_unique<MonitorRecorder>(*monitor);
  ASSERT_TRUE(run(monitor->start_monitoring_async()));
  ASSERT_TRUE(run_until([&] { return recorder->count("seed-completed") == 1; }, 60000));
  settle();
  EXPECT_GE(monitor->get_conversation_count(), 20);
  // Never the whole folder: the last step asks for at least 5 emails more than it needs.
  EXPECT_LT(monitor->get_conversation_set()->get_email_count(), 40);
}

// A selection change while the monitor shuts down: both stops end, while a delivery's work runs, and
// the inbox is closed on the server once.
TEST_F(ConversationMonitorServerTest, OverlappingStopsBothEnd) {
  server.deliver("INBOX", threaded_message("one", "", 1));
  start_on_inbox();
  server.deliver("INBOX", threaded_message("two", "one", 2));
  ASSERT_TRUE(run_until([&] { return recorder->count("scan-started") > 1; }, 30000));
  int ended = 0;
  std::vector<bool> answers;
  auto one_stop = [&]() -> Halcyra::Task<void> {
    answers.push_back(co_await monitor->stop_monitoring_async());
    ++ended;
  };
  Halcyra::spawn(one_stop());
  Halcyra::spawn(one_stop());
  ASSERT_TRUE(run_until([&] { return ended == 2; }, 30000));
  EXPECT_FALSE(monitor->get_is_monitoring());
  EXPECT_EQ(std::count(answers.begin(), answers.end(), true), 1);
  EXPECT_EQ(recorder->count("monitoring-stopped"), 1);
  auto inbox = folder("INBOX");
  EXPECT_TRUE(run_until([&] { return inbox->get_open_state() == FolderOpenState::CLOSED; }, 30000));
}

}  // namespace
}  // namespace Mirel::AppTest
