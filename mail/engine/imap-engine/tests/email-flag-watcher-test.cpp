// The flag watcher over a stand-in folder whose local and server flags the test sets: batches, what
// counts as a change, and when passes run and stop.
#include "mail/engine/imap-engine/email-flag-watcher.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <map>
#include <set>

#include "common/awaiters.h"
#include "common/connections.h"
#include "common/time-scale.h"
#include "mail/engine/api/email.h"
#include "mail/engine/common/logging.h"
#include "mail/engine/imap/message/imap-db-email-identifier.h"
#include "mail/engine/nonblocking/semaphore.h"
#include "tests/support/log-capture.h"
#include "tests/support/main-loop.h"

namespace Mirel::ImapEngine::Test {
namespace {

using Halcyra::Test::run_until;

// Message UIDs 1..n held locally; the server's flags differ where the test says so.
class FlagFolder : public Folder {
 public:
  std::map<int64_t, bool> local_flagged;
  std::map<int64_t, bool> server_flagged;  // absent: the server no longer has the message
  // Rows stored without their flags yet; each server listing completes this many of them, newest
  // first, as a first sync's fetches would meanwhile.
  std::set<int64_t> without_flags;
  int completed_per_listing = 0;
  std::map<int64_t, int> asked;  // how often each message's flags were asked of the server
  int local_listings = 0;
  int server_listings = 0;
  int passes_begun = 0;
  // When set, server listings wait for it (a slow server).
  std::shared_ptr<Nonblocking::Semaphore> server_gate;
  int gate_waits = 0;

  void fill(int count) {
    for (int64_t uid = 1; uid <= count; ++uid) local_flagged[uid] = server_flagged[uid] = false;
  }
  void open_as(FolderOpenState state) { notify_opened(state, int(local_flagged.size())); }
  void close_as(FolderCloseReason reason) { notify_closed(reason); }

  static std::shared_ptr<Email> email(int64_t uid, bool flagged) {
    auto e = Email::create(ImapDB::EmailIdentifier::create(uid, Imap::UID::create(uid)));
    e->set_flags(flagged ? EmailFlags::create_with(EmailFlags::get_FLAGGED()) : EmailFlags::create());
    return e;
  }
  static int64_t uid_of(const std::shared_ptr<EmailIdentifier>& id) {
    return std::static_pointer_cast<ImapDB::EmailIdentifier>(id)->get_uid()->get_value();
  }

  FolderOpenState get_open_state() const override { return FolderOpenState::BOTH; }
  Halcyra::Task<bool> open_async(FolderOpenFlags, Glib::RefPtr<Gio::Cancellable>) override { co_return true; }
  Halcyra::Task<void> wait_for_open_async(Glib::RefPtr<Gio::Cancellable>) override { co_return; }
  Halcyra::Task<bool> close_async(Glib::RefPtr<Gio::Cancellable>) override { co_return true; }
  Halcyra::Task<void> wait_for_close_async(Glib::RefPtr<Gio::Cancellable>) override { co_return; }
  Halcyra::Task<Boundaries> find_boundaries_async(IdList, Glib::RefPtr<Gio::Cancellable>) override {
    co_return Boundaries{};
  }
  Halcyra::Task<std::optional<EmailList>> list_email_by_id_async(
      std::shared_ptr<EmailIdentifier> initial_id, int count, EmailField fields, FolderListFlags flags,
      Glib::RefPtr<Gio::Cancellable> cancellable) override {
    EXPECT_TRUE(fields == EmailField::FLAGS || fields == EmailField::NONE);
    EXPECT_TRUE(is_local_only(flags));
    if (local_listings++ == 0) ++passes_begun;
    co_await Halcyra::idle();
    Halcyra::check_cancelled(cancellable);
    int64_t below = initial_id ? uid_of(initial_id) : INT64_MAX;
    // As the store lists: `count` rows below the start, of which only those holding the fields.
    EmailList out;
    int rows = 0;
    for (auto it = local_flagged.rbegin(); it != local_flagged.rend() && rows < count; ++it)
      if (it->first < below) {
        ++rows;
        if (fields == EmailField::NONE || !without_flags.contains(it->first))
          out.push_back(email(it->first, it->second));
      }
    if (out.empty()) local_listings = 0;
    co_return out;
  }
  Halcyra::Task<std::optional<EmailList>> list_email_by_sparse_id_async(
      IdList ids, EmailField, FolderListFlags flags, Glib::RefPtr<Gio::Cancellable> cancellable) override {
    EXPECT_TRUE(is_force_update(flags));
    ++server_listings;
    for (auto& id : ids) ++asked[uid_of(id)];
    for (int i = 0; i < completed_per_listing && !without_flags.empty(); ++i)
      without_flags.erase(std::prev(without_flags.end()));
    if (server_gate) {
      ++gate_waits;
      co_await server_gate->wait_async();
    }
    co_await Halcyra::idle();
    Halcyra::check_cancelled(cancellable);
    EmailList out;
    for (auto& id : ids) {
      auto it = server_flagged.find(uid_of(id));
      if (it != server_flagged.end()) out.push_back(email(it->first, it->second));
    }
    co_return out;
  }
  Halcyra::Task<std::optional<FieldMap>> list_local_email_fields_async(
      IdList, Glib::RefPtr<Gio::Cancellable>) override {
    co_return std::nullopt;
  }
  Halcyra::Task<std::shared_ptr<Email>> fetch_email_async(std::shared_ptr<EmailIdentifier>, EmailField,
                                                          FolderListFlags,
                                                          Glib::RefPtr<Gio::Cancellable>) override {
    co_return nullptr;
  }
  std::string to_string() const override { return "FlagFolder"; }
  std::shared_ptr<Account> get_account() const override { return nullptr; }
  std::shared_ptr<FolderProperties> get_properties() const override { return nullptr; }
  std::shared_ptr<FolderPath> get_path() const override { return nullptr; }
  SpecialFolderType get_special_folder_type() const override { return SpecialFolderType::NONE; }
  std::shared_ptr<ProgressMonitor> get_opening_monitor() const override { return nullptr; }
};

struct FlagWatcherTest : ::testing::Test {
  std::shared_ptr<FlagFolder> folder = std::make_shared<FlagFolder>();
  std::shared_ptr<EmailFlagWatcher> watcher = EmailFlagWatcher::create(folder, 1);
  std::vector<std::map<int64_t, bool>> reports;
  Halcyra::Connections connections;

  void SetUp() override {
    Halcyra::Test::LogCapture::install(true);
    Logging::enable_flags(LoggingFlag::PERIODIC);
    connections += watcher->signal_email_flags_changed().connect([this](const Folder::FlagMap& changed) {
      std::map<int64_t, bool> report;
      for (auto& [id, flags] : changed) report[FlagFolder::uid_of(id)] = flags->is_flagged();
      reports.push_back(report);
    });
  }
  void TearDown() override {
    folder->close_as(FolderCloseReason::FOLDER_CLOSED);
    ASSERT_TRUE(run_until([] { return Halcyra::spawned_task_count() == 0; }));
  }
};

TEST_F(FlagWatcherTest, OnePassWalksEveryBatchAndReportsOnlyChanges) {
  folder->fill(250);
  folder->server_flagged[250] = true;  // first batch
  folder->server_flagged[7] = true;    // last batch
  folder->local_flagged[120] = true;   // unflagged on the server
  folder->server_flagged.erase(30);    // gone from the server
  folder->local_flagged[30] = true;
  folder->open_as(FolderOpenState::BOTH);
  ASSERT_TRUE(
      run_until([] { return Halcyra::Test::LogCapture::contains("do_flag_watch_async: completed"); }));
  EXPECT_TRUE(
      Halcyra::Test::LogCapture::contains("do_flag_watch_async: completed FlagFolder, 250 messages updates"));
  EXPECT_TRUE(Halcyra::Test::LogCapture::contains("do_flag_watch_async: fetching 50 flags for FlagFolder"));
  EXPECT_EQ(folder->server_listings, 3);
  EXPECT_EQ(reports, (std::vector<std::map<int64_t, bool>>{{{250, true}}, {{120, false}}, {{7, true}}}));
}

// Rows without flags are passed over, not waited for: a pass during a first sync does not follow the
// fetches down the folder asking the server again for what they have just brought, and rows holding
// their flags below such rows are still walked.
TEST_F(FlagWatcherTest, APassMovesPastRowsStillWithoutFlags) {
  struct Case {
    const char* name;
    std::vector<std::pair<int64_t, int64_t>> without;  // ranges of rows lacking flags
    int completed_per_listing;
    int max_server_listings;
    std::vector<int64_t> walked;  // rows whose flags must have been asked, all once
  };
  const std::vector<Case> cases = {
      {"a first sync's fetches under way", {{1, 290}}, 5, 1, {291, 300}},
      {"a gap above older complete rows", {{51, 120}}, 0, 3, {1, 50, 121, 300}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    folder = std::make_shared<FlagFolder>();
    watcher = EmailFlagWatcher::create(folder, 1);
    Halcyra::Test::LogCapture::clear();
    folder->fill(300);
    for (auto [from, to] : c.without)
      for (int64_t uid = from; uid <= to; ++uid) folder->without_flags.insert(uid);
    folder->completed_per_listing = c.completed_per_listing;
    folder->open_as(FolderOpenState::BOTH);
    ASSERT_TRUE(
        run_until([] { return Halcyra::Test::LogCapture::contains("do_flag_watch_async: completed"); }));
    EXPECT_LE(folder->server_listings, c.max_server_listings);
    std::set<int64_t> expected;
    for (size_t i = 0; i + 1 < c.walked.size(); i += 2)
      for (int64_t uid = c.walked[i]; uid <= c.walked[i + 1]; ++uid) expected.insert(uid);
    std::set<int64_t> walked;
    for (auto [uid, times] : folder->asked) {
      walked.insert(uid);
      EXPECT_EQ(times, 1) << "message " << uid;
    }
    EXPECT_EQ(walked, expected);
    folder->close_as(FolderCloseReason::FOLDER_CLOSED);
    ASSERT_TRUE(run_until([] { return Halcyra::spawned_task_count() == 0; }));
  }
}

TEST_F(FlagWatcherTest, PollsOnlyWhileFullyOpenAndStopsAtTheFolderClose) {
  Halcyra::set_time_scale(0.02);  // the 1 s interval lasts 20 ms
  folder->fill(3);
  folder->open_as(FolderOpenState::LOCAL);
  Halcyra::Test::drain_main_loop();
  EXPECT_EQ(folder->passes_begun, 0);

  folder->open_as(FolderOpenState::BOTH);
  ASSERT_TRUE(run_until([&] { return folder->passes_begun >= 3; }));
  // Losing the server side alone does not stop the watcher.
  folder->close_as(FolderCloseReason::REMOTE_CLOSE);
  int before = folder->passes_begun;
  ASSERT_TRUE(run_until([&] { return folder->passes_begun >= before + 2; }));

  folder->server_gate = std::make_shared<Nonblocking::Semaphore>();
  ASSERT_TRUE(run_until([&] { return folder->gate_waits == 1; }));
  folder->server_flagged[2] = true;
  // A pass cancelled by the full close reports nothing, even for a batch already read.
  folder->close_as(FolderCloseReason::FOLDER_CLOSED);
  folder->server_gate->notify();
  ASSERT_TRUE(run_until([] { return Halcyra::spawned_task_count() == 0; }));
  EXPECT_TRUE(Halcyra::Test::LogCapture::contains("FlagFolder flag watch cancelled"));
  int stopped = folder->passes_begun;
  Halcyra::Test::run_task([]() -> Halcyra::Task<void> { co_await Halcyra::timeout_ms(1000 * 5); }());
  EXPECT_EQ(folder->passes_begun, stopped);
  EXPECT_TRUE(reports.empty());
}

TEST_F(FlagWatcherTest, ReleasedWhileScheduledSaysSo) {
  folder->open_as(FolderOpenState::BOTH);
  watcher.reset();
  EXPECT_TRUE(
      Halcyra::Test::LogCapture::contains("Warning: Mirel.FlagWatcher destroyed before folder closed"));
}

}  // namespace
}  // namespace Mirel::ImapEngine::Test
