// The conversation monitor over an account held in memory: loading the window, threading across
// folders, following arrivals, removals and flag changes, and its start and stop.
#include "common/task.h"
#include "mail/engine/app/tests/conversation-fixture.h"

namespace Mirel::AppTest {
namespace {

using App::ConversationMonitor;
using App::ConversationOperationQueue;
using App::FillWindowOperation;
using Halcyra::Test::run_until;

class ConversationMonitorTest : public ConversationFixture {
 protected:
  std::shared_ptr<ConversationMonitor> make_monitor(int window = 10) {
    monitor = ConversationMonitor::create(inbox, FolderOpenFlags::NO_DELAY, EmailField::NONE, window);
    recorder = std::make_unique<MonitorRecorder>(*monitor);
    return monitor;
  }
  // Starts and waits until the queue has nothing left to do.
  void start() {
    ASSERT_TRUE(run(monitor->start_monitoring_async()));
    settle();
  }
  void settle() {
    ASSERT_TRUE(run_until([&] {
      auto& queue = *monitor->get_operation_queue();
      return queue.get_queued().empty() && !queue.get_progress_monitor()->get_is_in_progress();
    }));
  }
  void stop() { run(monitor->stop_monitoring_async()); }
  void TearDown() override {
    if (monitor && monitor->get_is_monitoring()) stop();
    recorder.reset();
    monitor.reset();
    // Nothing of the monitor may keep running.
    EXPECT_TRUE(run_until([] { return Halcyra::spawned_task_count() == 0; }));
  }

  std::shared_ptr<ConversationMonitor> monitor;
  std::unique_ptr<MonitorRecorder> recorder;
};

// A reply in the inbox is joined by its parent from Sent; parents where threading must not look stay out.
TEST_F(ConversationMonitorTest, ThreadsAcrossFoldersButNotFromExcludedPlaces) {
  struct Case {
    const char* name;
    std::function<void(ConversationMonitorTest&, int parent)> place;
    bool joined;
  };
  std::vector<Case> cases = {
      {"parent in Sent", [](auto& t, int p) { t.sent->place({p}); }, true},
      {"parent in Trash", [](auto& t, int p) { t.trash->place({p}); }, false},
      {"parent in Sent and Trash", [](auto& t, int p) { t.sent->place({p}), t.trash->place({p}); }, false},
      {"parent in no folder", [](auto&, int) {}, false},
      {"parent a draft", [](auto& t, int p) { t.sent->place({p}), t.account->message(p).draft = true; },
       false},
      {"parent lacks a date",
       [](auto& t, int p) { t.sent->place({p}), t.account->message(p).missing = EmailField::DATE; }, false},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    SetUp();
    int parent = write({"<p@x>", "", {}, 10, 10}, nullptr);
    c.place(*this, parent);
    int reply = write({"<r@x>", "<p@x>", {"<p@x>"}, 20, 20}, inbox);
    make_monitor();
    start();
    ASSERT_EQ(monitor->get_conversation_count(), 1);
    auto conversation = monitor->get_conversations().front();
    EXPECT_EQ(sorted_numbers(*conversation), c.joined ? (std::vector{parent, reply}) : (std::vector{reply}));
    EXPECT_TRUE(conversation->is_in_current_folder(account->id(reply)));
    EXPECT_FALSE(conversation->is_in_current_folder(account->id(parent)));
    // The local load is one scan: started, one announcement, completed.
    ASSERT_GE(recorder->log.size(), 4u);
    EXPECT_EQ(recorder->log[0], "monitoring-started");
    EXPECT_EQ(recorder->log[1], "scan-started");
    EXPECT_EQ(recorder->log[2], "added 1");
    EXPECT_EQ(recorder->log[3], "scan-completed");
    TearDown();
  }
}

// A failed search for one Message-ID loses only what that search would have found.
TEST_F(ConversationMonitorTest, OneFailedSearchLosesOnlyItsOwnEmails) {
  write({"<a@x>", "", {}, 1, 1}, sent);
  int b = write({"<b@x>", "", {}, 2, 2}, sent);
  int reply = write({"<r@x>", "<a@x>", {"<b@x>"}, 3, 3}, inbox);
  account->failing_searches = {"<a@x>"};
  make_monitor();
  start();
  ASSERT_EQ(monitor->get_conversation_count(), 1);
  EXPECT_EQ(sorted_numbers(*monitor->get_conversations().front()), (std::vector{b, reply}));
}

TEST_F(ConversationMonitorTest, LaterReplyIsAppendedToItsConversation) {
  int parent = write({"<p@x>", "", {}, 10, 10}, inbox);
  make_monitor();
  start();
  ASSERT_EQ(monitor->get_conversation_count(), 1);
  auto conversation = monitor->get_conversations().front();
  recorder->log.clear();

  int reply = write({"<r@x>", "<p@x>", {}, 20, 20}, nullptr);
  inbox->deliver({reply});
  ASSERT_TRUE(run_until([&] { return !recorder->appended.empty(); }));
  settle();
  EXPECT_EQ(recorder->appended[0].first, conversation);
  EXPECT_EQ(numbers_of(recorder->appended[0].second), (std::vector{reply}));
  EXPECT_EQ(recorder->count("added 1"), 0);
  EXPECT_EQ(monitor->get_conversation_count(), 1);
  EXPECT_EQ(sorted_numbers(*conversation), (std::vector{parent, reply}));
}

// A new email naming two conversations merges them: the merged-away one is announced removed before
// the survivor's append.
TEST_F(ConversationMonitorTest, ArrivalMergingTwoConversations) {
  int a1 = write({"<a1@x>", "", {}, 1, 1}, inbox);
  int a2 = write({"<a2@x>", "<a1@x>", {}, 2, 2}, inbox);
  int b = write({"<b@x>", "", {}, 3, 3}, inbox);
  make_monitor();
  start();
  ASSERT_EQ(monitor->get_conversation_count(), 2);
  auto big = monitor->get_conversation_for_email(account->id(a1));
  auto small = monitor->get_conversation_for_email(account->id(b));
  recorder->log.clear();

  int joiner = write({"<j@x>", "<a2@x>", {"<b@x>"}, 4, 4}, nullptr);
  inbox->deliver({joiner});
  ASSERT_TRUE(run_until([&] { return !recorder->appended.empty(); }));
  settle();
  auto removed_at = std::find(recorder->log.begin(), recorder->log.end(), "removed");
  auto appended_at = std::find(recorder->log.begin(), recorder->log.end(), "appended 2");
  ASSERT_NE(removed_at, recorder->log.end());
  ASSERT_NE(appended_at, recorder->log.end());
  EXPECT_LT(removed_at, appended_at);
  EXPECT_EQ(recorder->removed, (std::vector{small}));
  EXPECT_EQ(sorted_numbers(*big), (std::vector{a1, a2, b, joiner}));
  EXPECT_EQ(monitor->get_conversation_count(), 1);
}

// Removal trims a conversation that keeps emails in the folder and drops one that keeps none.
TEST_F(ConversationMonitorTest, ExpungeTrimsThenEvaporates) {
  int parent = write({"<p@x>", "", {}, 10, 10}, sent);
  int r1 = write({"<r1@x>", "<p@x>", {}, 20, 20}, inbox);
  int r2 = write({"<r2@x>", "<r1@x>", {}, 30, 30}, inbox);
  make_monitor();
  start();
  ASSERT_EQ(monitor->get_conversation_count(), 1);
  auto conversation = monitor->get_conversations().front();
  ASSERT_EQ(conversation->get_count(), 3);

  inbox->expunge({r2});
  ASSERT_TRUE(run_until([&] { return !recorder->trimmed.empty(); }));
  settle();
  EXPECT_EQ(recorder->trimmed[0].first, conversation);
  EXPECT_EQ(numbers_of(recorder->trimmed[0].second), (std::vector{r2}));
  EXPECT_TRUE(recorder->removed.empty());
  EXPECT_EQ(sorted_numbers(*conversation), (std::vector{parent, r1}));

  inbox->expunge({r1});
  ASSERT_TRUE(run_until([&] { return !recorder->removed.empty(); }));
  settle();
  EXPECT_EQ(recorder->removed, (std::vector{conversation}));
  EXPECT_EQ(recorder->trimmed.size(), 1u);
  EXPECT_EQ(monitor->get_conversation_count(), 0);
}

TEST_F(ConversationMonitorTest, FlagChangesReachTheConversation) {
  int a = write({"<a@x>"}, inbox);
  make_monitor();
  start();
  auto conversation = monitor->get_conversations().front();
  int relayed = 0;
  Halcyra::ScopedConnection c{sigc::connection(
      conversation->signal_email_flags_changed().connect([&](const std::shared_ptr<Email>&) { ++relayed; }))};
  EXPECT_FALSE(conversation->is_unread());
  Folder::FlagMap flags;
  flags.emplace(account->id(a), EmailFlags::create_with(EmailFlags::get_UNREAD()));
  flags.emplace(account->id(999), EmailFlags::create_with(EmailFlags::get_UNREAD()));
  account->notify_email_flags_changed(sent, flags);
  EXPECT_EQ(recorder->count("flags"), 1);
  EXPECT_EQ(relayed, 1);
  EXPECT_TRUE(conversation->is_unread());
  c.disconnect();
}

TEST_F(ConversationMonitorTest, ListingFailureIsAScanError) {
  write({"<a@x>"}, inbox);
  inbox->list_error = engine_error(7, "listing refused");
  make_monitor();
  start();
  EXPECT_EQ(monitor->get_conversation_count(), 0);
  ASSERT_GE(recorder->log.size(), 4u);
  EXPECT_EQ((std::vector(recorder->log.begin() + 1, recorder->log.begin() + 4)),
            (std::vector<std::string>{"scan-started", "scan-error", "scan-completed"}));
  EXPECT_EQ(recorder->count("added 1"), 0);
}

// The window grows in steps of at least five emails below the lowest one loaded, until it holds the
// minimum number of conversations or the folder has no more.
TEST_F(ConversationMonitorTest, WindowFillsDownwardsInSteps) {
  std::vector<int> numbers;
  for (int i = 0; i < 12; ++i)
    numbers.push_back(write({"<m" + std::to_string(i) + "@x>", "", {}, i, i}, inbox));
  make_monitor(8);
  start();
  EXPECT_EQ(monitor->get_conversation_count(), 8);

  monitor->set_min_window_count(10);
  settle();
  EXPECT_EQ(monitor->get_conversation_count(), 12);
  // The fill after the 8 loaded asked for 5 below the lowest one, not 2.
  bool asked_five = false;
  for (const auto& call : inbox->list_calls)
    if (call.initial == numbers[4] && call.count == 5) asked_five = true;
  EXPECT_TRUE(asked_five);

  // Seeds are announced once per run, reseeds or not.
  inbox->go_remote(FolderOpenState::REMOTE);
  inbox->go_remote(FolderOpenState::BOTH);
  settle();
  EXPECT_EQ(recorder->count("seed-completed"), 1);
}

// Where conversations hold several emails, a step asks for enough emails to fill the window at once
// instead of one per missing conversation.
TEST_F(ConversationMonitorTest, WindowOfThreadsFillsInOneStep) {
  for (int t = 0; t < 12; ++t) {
    const std::string root = "<t" + std::to_string(t) + "@x>";
    const int64_t at = 10 * t;
    write({root, "", {}, at, at}, inbox);
    write({"<t" + std::to_string(t) + "r1@x>", root, {root}, at + 1, at + 1}, inbox);
    write({"<t" + std::to_string(t) + "r2@x>", root, {root}, at + 2, at + 2}, inbox);
  }
  make_monitor(8);
  start();
  EXPECT_GE(monitor->get_conversation_count(), 8);
  const auto fill_steps = std::count_if(inbox->list_calls.begin(), inbox->list_calls.end(), [](const auto& call) {
    return call.initial != 0 && call.flags == FolderListFlags::LOCAL_ONLY;
  });
  EXPECT_EQ(fill_steps, 1);
}

// The first load goes on below its newest emails while they make too few conversations, and
// announces the window once. Here its second step brings an older email that joins the first step's
// two conversations: the one merged away was never announced, so no removal is either.
TEST_F(ConversationMonitorTest, TheFirstWindowArrivesInOneAnnouncement) {
  std::vector<int> singles;
  for (int i = 0; i < 3; ++i)
    singles.push_back(write({"<f" + std::to_string(i) + "@x>", "", {}, i, i}, inbox));
  write({"<x@x>", "", {"<a@x>", "<b@x>"}, 10, 10}, inbox);
  write({"<a@x>", "", {}, 11, 11}, inbox);
  write({"<b@x>", "", {}, 12, 12}, inbox);
  write({"<ra@x>", "<a@x>", {"<a@x>"}, 13, 13}, inbox);
  write({"<rb@x>", "<b@x>", {"<b@x>"}, 14, 14}, inbox);
  make_monitor(4);
  start();

  ASSERT_EQ(monitor->get_conversation_count(), 4);
  EXPECT_EQ(recorder->count("added 4"), 1);
  EXPECT_EQ(recorder->count("removed"), 0);
  EXPECT_EQ(recorder->count("scan-started"), recorder->count("scan-completed"));
  const auto& alive = monitor->get_conversations();
  for (const auto& conversation : recorder->added)
    EXPECT_NE(std::find(alive.begin(), alive.end(), conversation), alive.end());
  std::vector<size_t> sizes;
  for (const auto& conversation : alive) sizes.push_back(sorted_numbers(*conversation).size());
  std::sort(sizes.begin(), sizes.end());
  EXPECT_EQ(sizes, (std::vector<size_t>{1, 1, 1, 5}));
  // The window is full after the load: the fill queued behind it lists nothing.
  EXPECT_EQ(inbox->list_calls.size(), 2u);
}

// A step's listed emails are threaded while the store searches for their relatives, which join after
// them: here a parent from Sent merges two of the first step's conversations, and the inbox parent the
// first step's search found comes again in the second step's listing. The window arrives as if each
// step had been threaded whole, once; like any batch, the step reports the conversation its merge
// took away.
TEST_F(ConversationMonitorTest, StepsThreadedBesideTheirSearchKeepTheirOrder) {
  int o1 = write({"<o1@x>", "", {}, 1, 1}, inbox);
  int o2 = write({"<o2@x>", "", {}, 2, 2}, inbox);
  int b = write({"<b@x>", "", {}, 3, 3}, inbox);
  int rx = write({"<rx@x>", "", {"<x@x>"}, 4, 4}, inbox);
  int ra = write({"<ra@x>", "<a@x>", {"<a@x>"}, 5, 5}, inbox);
  int rb = write({"<rb@x>", "<b@x>", {"<b@x>"}, 6, 6}, inbox);
  int s = write({"<s@x>", "", {}, 7, 7}, inbox);
  int x = write({"<x@x>", "", {}, 0, 0}, sent);
  int a = write({"<a@x>", "<x@x>", {"<x@x>"}, 0, 0}, sent);
  make_monitor(4);
  start();

  EXPECT_EQ(recorder->log, (std::vector<std::string>{"monitoring-started", "scan-started", "removed",
                                                     "added 5", "scan-completed"}));
  ASSERT_EQ(recorder->removed.size(), 1u);
  EXPECT_EQ(recorder->removed[0]->get_count(), 0);
  EXPECT_EQ(recorder->removed[0]->get_owner(), nullptr);
  // In the order the emails were listed, newest first; the conversation merged away is not among them.
  std::vector<std::vector<int>> announced;
  for (const auto& conversation : recorder->added) announced.push_back(sorted_numbers(*conversation));
  EXPECT_EQ(announced, (std::vector<std::vector<int>>{{s}, {b, rb}, {rx, ra, x, a}, {o2}, {o1}}));
  EXPECT_EQ(monitor->get_conversations(), recorder->added);
  auto merged = recorder->added[2];
  for (int n : {rx, ra}) EXPECT_TRUE(merged->is_in_current_folder(account->id(n)));
  for (int n : {x, a}) EXPECT_FALSE(merged->is_in_current_folder(account->id(n)));
  EXPECT_TRUE(recorder->added[1]->is_in_current_folder(account->id(b)));
  EXPECT_EQ(inbox->list_calls.size(), 2u);
}

// A reseed lists its range by identifier and reads whole only the emails the window lacks: those the
// store holds that no announcement brought.
TEST_F(ConversationMonitorTest, AReseedReadsOnlyTheEmailsTheWindowLacks) {
  for (int i = 0; i < 3; ++i) write({"<m" + std::to_string(i) + "@x>"}, inbox);
  make_monitor();
  start();
  ASSERT_EQ(monitor->get_conversation_count(), 3);
  const int d = write({"<d@x>"}, nullptr), e = write({"<e@x>"}, nullptr);
  inbox->place({d, e});
  inbox->go_remote(FolderOpenState::REMOTE);
  settle();
  ASSERT_EQ(inbox->sparse_list_calls.size(), 1u);
  EXPECT_EQ(inbox->sparse_list_calls[0], (std::vector{d, e}));
  EXPECT_EQ(monitor->get_conversation_count(), 5);
  stop();

  // Nothing lacking: the reseed reads nothing more and still ends its scan.
  inbox->sparse_list_calls.clear();
  recorder->log.clear();
  inbox->state_on_open = FolderOpenState::BOTH;
  run(inbox->open_async(FolderOpenFlags::NONE));
  start();
  EXPECT_TRUE(inbox->sparse_list_calls.empty());
  EXPECT_EQ(monitor->get_conversation_count(), 5);
  EXPECT_EQ(recorder->count("scan-completed"), recorder->count("scan-started"));
}

// Reseeds (a listing from the lowest loaded email up to the newest) follow the folder's server side.
TEST_F(ConversationMonitorTest, ReseedsFollowTheServerSide) {
  auto reseeds = [&] {
    return std::count_if(inbox->list_calls.begin(), inbox->list_calls.end(), [](const auto& call) {
      return call.flags == (FolderListFlags::INCLUDING_ID | FolderListFlags::OLDEST_TO_NEWEST);
    });
  };
  for (int i = 0; i < 3; ++i) write({"<m" + std::to_string(i) + "@x>"}, inbox);
  make_monitor();
  start();
  EXPECT_EQ(reseeds(), 0);
  inbox->go_remote(FolderOpenState::LOCAL);
  settle();
  EXPECT_EQ(reseeds(), 0);
  inbox->go_remote(FolderOpenState::REMOTE);
  settle();
  EXPECT_EQ(reseeds(), 1);
  EXPECT_EQ(recorder->count("seed-completed"), 1);
  stop();

  // Started on a folder someone else holds open: the reseed comes at once.
  inbox->state_on_open = FolderOpenState::BOTH;
  run(inbox->open_async(FolderOpenFlags::NONE));
  start();
  EXPECT_EQ(reseeds(), 2);
  EXPECT_EQ(recorder->count("seed-completed"), 2);

  // An insertion reloads from the newest emails, full window or not.
  size_t before = inbox->list_calls.size();
  inbox->notify_email_inserted({account->id(1)});
  settle();
  ASSERT_GT(inbox->list_calls.size(), before);
  EXPECT_EQ(inbox->list_calls[before].initial, 0);
  EXPECT_EQ(inbox->list_calls[before].count, 10);
  stop();
  run(inbox->close_async());
}

TEST_F(ConversationMonitorTest, StartAndStopAnswers) {
  write({"<a@x>"}, inbox);
  make_monitor();
  EXPECT_FALSE(run(monitor->stop_monitoring_async()));
  ASSERT_TRUE(run(monitor->start_monitoring_async()));
  EXPECT_FALSE(run(monitor->start_monitoring_async()));
  settle();
  EXPECT_TRUE(run(monitor->stop_monitoring_async()));
  EXPECT_EQ(inbox->get_open_state(), FolderOpenState::CLOSED);
  EXPECT_EQ(recorder->count("monitoring-stopped"), 1);

  // A failed open leaves it stopped, ready to start again; the set stays as it was.
  inbox->open_error = engine_error(7, "no server");
  EXPECT_THROW(run(monitor->start_monitoring_async()), Glib::Error);
  EXPECT_FALSE(monitor->get_is_monitoring());
  EXPECT_EQ(monitor->get_conversation_count(), 1);
  inbox->open_error.reset();
  start();
  EXPECT_TRUE(monitor->get_is_monitoring());
}

// Two stops overlapping (a new selection while the old one shuts down) both end, and the folder is
// closed once.
TEST_F(ConversationMonitorTest, OverlappingStopsBothEnd) {
  for (int i = 0; i < 3; ++i) write({"<m" + std::to_string(i) + "@x>"}, inbox);
  make_monitor();
  start();
  // Keep an operation running while the stops arrive.
  inbox->deliver({write({"<late@x>"}, nullptr)});
  int ended = 0;
  std::vector<bool> answers;
  auto one_stop = [&]() -> Halcyra::Task<void> {
    answers.push_back(co_await monitor->stop_monitoring_async());
    ++ended;
  };
  Halcyra::spawn(one_stop());
  Halcyra::spawn(one_stop());
  ASSERT_TRUE(run_until([&] { return ended == 2; }));
  EXPECT_FALSE(monitor->get_is_monitoring());
  EXPECT_EQ(inbox->closes, 1);
  EXPECT_EQ(std::count(answers.begin(), answers.end(), true), 1);
  EXPECT_EQ(recorder->count("monitoring-stopped"), 1);
}

TEST_F(ConversationMonitorTest, DroppedWhileMonitoringEndsItsLoop) {
  write({"<a@x>"}, inbox);
  make_monitor();
  start();
  recorder.reset();
  monitor.reset();
  EXPECT_TRUE(run_until([] { return Halcyra::spawned_task_count() == 0; }));
}

// Out-of-folder emails join only when they name a Message-ID the set knows, and never from Trash.
TEST_F(ConversationMonitorTest, LocallyCompletedEmailsElsewhere) {
  int parent = write({"<p@x>"}, inbox);
  make_monitor();
  start();
  auto conversation = monitor->get_conversations().front();
  int related = write({"<s@x>", "<p@x>"}, sent);
  int unrelated = write({"<u@x>"}, sent);
  int trashed = write({"<t@x>", "<p@x>"}, trash);
  account->notify_email_locally_complete(trash, {account->id(trashed)});
  account->notify_email_locally_complete(sent, {account->id(related), account->id(unrelated)});
  ASSERT_TRUE(run_until([&] { return !recorder->appended.empty(); }));
  settle();
  EXPECT_EQ(sorted_numbers(*conversation), (std::vector{parent, related}));
  EXPECT_EQ(monitor->get_conversation_count(), 1);
  EXPECT_EQ(trash->opens, 0);
  EXPECT_EQ(sent->open_count, 0);
}

class ConversationQueueTest : public ConversationFixture {};

// Waiting fills collapse into one, and an insert among them is kept.
TEST_F(ConversationQueueTest, FillsCoalesceKeepingInserts) {
  auto monitor = ConversationMonitor::create(inbox, FolderOpenFlags::NONE, EmailField::NONE, 5);
  auto queue = ConversationOperationQueue::create();
  struct Case {
    std::vector<bool> fills;
    bool insert;
  };
  for (const auto& c :
       std::vector<Case>{{{false, true, false}, true}, {{false, true}, true}, {{false, false}, false}}) {
    queue->clear();
    queue->add(std::make_shared<App::LocalLoadOperation>(monitor));
    for (bool insert : c.fills) queue->add(std::make_shared<FillWindowOperation>(monitor, insert));
    queue->add(std::make_shared<App::ReseedOperation>(monitor, "why"));
    ASSERT_EQ(queue->get_queued().size(), 3u);
    auto* fill = dynamic_cast<FillWindowOperation*>(queue->get_queued()[1].get());
    ASSERT_NE(fill, nullptr);
    EXPECT_EQ(fill->get_is_insert(), c.insert);
  }
}

// An operation that records its run and, when gated, waits for the test to let it finish.
class ProbeOperation : public App::ConversationOperation {
 public:
  ProbeOperation(std::vector<std::string>& log, std::string name,
                 std::shared_ptr<Nonblocking::Semaphore> gate = nullptr)
      : ConversationOperation(nullptr), log_(log), name_(std::move(name)), gate_(std::move(gate)) {}
  Halcyra::Task<void> execute_async() override {
    log_.push_back(name_ + " begins");
    if (gate_) co_await gate_->wait_async();
    log_.push_back(name_ + " ends");
  }

 private:
  std::vector<std::string>& log_;
  std::string name_;
  std::shared_ptr<Nonblocking::Semaphore> gate_;
};

// A stop lets the running operation finish, drops what waits behind it, and ends every stop waiting.
TEST_F(ConversationQueueTest, StopsWaitForTheRunningOperationOnly) {
  auto queue = ConversationOperationQueue::create();
  std::vector<std::string> log;
  int starts = 0, finishes = 0;
  Halcyra::Connections c;
  c += queue->get_progress_monitor()->signal_start().connect([&] { ++starts; });
  c += queue->get_progress_monitor()->signal_finish().connect([&] { ++finishes; });

  // A burst of two is one progress span.
  queue->add(std::make_shared<ProbeOperation>(log, "a"));
  queue->add(std::make_shared<ProbeOperation>(log, "b"));
  Halcyra::spawn(ConversationOperationQueue::run_process_async(queue));
  ASSERT_TRUE(run_until([&] { return finishes == 1; }));
  EXPECT_EQ(starts, 1);
  EXPECT_EQ(log, (std::vector<std::string>{"a begins", "a ends", "b begins", "b ends"}));

  auto gate = Nonblocking::Semaphore::create();
  log.clear();
  queue->add(std::make_shared<ProbeOperation>(log, "slow", gate));
  queue->add(std::make_shared<ProbeOperation>(log, "dropped"));
  ASSERT_TRUE(run_until([&] { return !log.empty(); }));
  std::vector<bool> processing_at_end;
  auto one_stop = [&]() -> Halcyra::Task<void> {
    co_await queue->stop_processing_async();
    processing_at_end.push_back(queue->get_is_processing());
  };
  Halcyra::spawn(one_stop());
  Halcyra::spawn(one_stop());
  Halcyra::Test::drain_main_loop();
  EXPECT_TRUE(processing_at_end.empty());
  EXPECT_TRUE(queue->get_is_processing());
  gate->notify();
  ASSERT_TRUE(run_until([&] { return processing_at_end.size() == 2; }));
  EXPECT_EQ(processing_at_end, (std::vector{false, false}));
  EXPECT_EQ(log, (std::vector<std::string>{"slow begins", "slow ends"}));

  // A stop after the end completes at once; the queue runs again afterwards.
  run(queue->stop_processing_async());
  queue->add(std::make_shared<ProbeOperation>(log, "again"));
  Halcyra::spawn(ConversationOperationQueue::run_process_async(queue));
  ASSERT_TRUE(run_until([&] { return log.size() == 4; }));
  run(queue->stop_processing_async());
  EXPECT_FALSE(queue->get_is_processing());
}

}  // namespace
}  // namespace Mirel::AppTest
