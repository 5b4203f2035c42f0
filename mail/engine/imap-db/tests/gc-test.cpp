// The garbage collector on a real store file: what it recommends from the collection row, reaping of
// messages no folder holds (and never of one a folder holds), the files it deletes and the ones it
// refuses, empty attachment folders, vacuum, and a reap killed at each commit that the next open
// finishes.
#include "mail/engine/imap-db/gc.h"

#include <glib.h>
#include <gtest/gtest.h>
#include <signal.h>
#include <unistd.h>

#include <filesystem>

#include "common/printf.h"
#include "common/task.h"
#include "mail/engine/imap-db/tests/store-db-test-support.h"
#include "mail/engine/imap-db/tests/store-test-support.h"
#include "mail/engine/imap/message/imap-db-email-identifier.h"
#include "tests/support/main-loop.h"
#include "tests/support/process.h"
#include "tests/support/test-env.h"

namespace Mirel::ImapDB {
namespace {

using namespace StoreTest;
namespace fs = std::filesystem;

// In seconds, the unit of now() and of the time columns the tests write.
constexpr int64_t DAY = 86400;
int64_t now() { return g_get_real_time() / G_USEC_PER_SEC; }

// Builds a message with a text part and two attachments, so each stored message brings two
// attachment rows and two files; the counts in the tests below depend on that. The number goes
// into both Subject and Message-ID, so no two messages share either.
std::string with_attachments(int n) {
  return Halcyra::format(
      "From: a@example.org\r\nSubject: files %d\r\nMessage-ID: <f%d@example.org>\r\nMIME-Version: 1.0\r\n"
      "Content-Type: multipart/mixed; boundary=b\r\n\r\n--b\r\nContent-Type: text/plain\r\n\r\nhi\r\n"
      "--b\r\nContent-Type: application/octet-stream\r\nContent-Disposition: attachment; filename=one.bin\r\n"
      "\r\none\r\n--b\r\nContent-Type: application/octet-stream\r\nContent-Disposition: attachment; "
      "filename=two.bin\r\n\r\ntwo\r\n--b--\r\n",
      n, n);
}

TEST(GarbageCollector, RecommendsByTheTimesAndCountsOfTheCollectionRow) {
  StoreHarness h;
  auto gc = GC::create(h.account->get_db(), 300);
  struct Case {
    const char* what;
    // These are pieces of SQL text placed in the UPDATE without quotes, so a case can write NULL
    // as well as a number.
    std::string reap, vacuum;
    int reaped;
    GCRecommendedOperation expected;
  };
  const std::string never = "NULL";
  // A negative argument gives a time in the future. Ages only grow while the cases run, so "10
  // days ago" stays due, and the case just under the limit has an hour to spare.
  auto ago = [](int64_t seconds) { return std::to_string(now() - seconds); };
  const auto NONE = GCRecommendedOperation::NONE, REAP = GCRecommendedOperation::REAP,
             VACUUM = GCRecommendedOperation::VACUUM;
  // A reap is due once 10 days have passed. A vacuum needs both 30 days and 10000 reaped messages:
  // 50000 after 29 days is not enough, nor is 9999 after 30. A time of NULL passes the age test,
  // so a new database is due for a reap, but its count of 0 holds the vacuum back.
  const Case cases[] = {
      {"new database", never, never, 0, REAP},
      {"reaped 9 days 23 hours ago", ago(10 * DAY - 3600), ago(DAY), 0, NONE},
      {"reaped 10 days ago", ago(10 * DAY), ago(DAY), 0, REAP},
      {"reap time in the future", ago(-5 * DAY), ago(DAY), 0, NONE},
      {"vacuumed 29 days ago", ago(DAY), ago(29 * DAY), 50000, NONE},
      {"vacuumed 30 days ago, 10000 reaped", ago(DAY), ago(30 * DAY), 10000, VACUUM},
      {"vacuumed 30 days ago, 9999 reaped", ago(DAY), ago(30 * DAY), 9999, NONE},
      {"never vacuumed, 10000 reaped", never, never, 10000, REAP | VACUUM},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    h.exec(
        Halcyra::format("UPDATE GarbageCollectionTable SET last_reap_time_t=%s, last_vacuum_time_t=%s, "
                        "reaped_messages_since_last_vacuum=%d WHERE id=0",
                        c.reap.c_str(), c.vacuum.c_str(), c.reaped));
    EXPECT_EQ(unsigned(run(gc->should_run_async({}))), unsigned(c.expected));
  }
  // Without the row both times count as never.
  h.exec("DELETE FROM GarbageCollectionTable");
  // The reaped count is gone along with the row and is taken as too low, so no vacuum is
  // recommended.
  EXPECT_EQ(unsigned(run(gc->should_run_async({}))), unsigned(REAP));
}

// Messages of every kind in folder A, then orphaned or kept as each case needs.
struct ReapFixture {
  StoreHarness h;
  // Initialised from h, so it must stay declared after it.
  std::shared_ptr<Folder> a = h.folder("A");
  std::map<std::string, int64_t> ids;
  ReapFixture() {
    const char* names[] = {"old", "recent", "undated", "held", "old2"};
    for (int i = 0; i < 5; i++) {
      auto email = make_email(i + 1, with_attachments(i));
      run(a->create_or_merge_email_async({email}));
      // The message id is read after the store call, because storing the email is what gives it
      // one.
      ids[names[i]] = std::dynamic_pointer_cast<EmailIdentifier>(email->get_id())->get_message_id();
    }
    // The age limit for reaping lies between 29 and 31 days: "old" and "old2" are past it and
    // "recent" is not. "undated" has no date and is reaped too. "held" is by far the oldest, to
    // show that a folder's hold outweighs age.
    set_date("old", now() - 31 * DAY);
    set_date("old2", now() - 31 * DAY);
    set_date("recent", now() - 29 * DAY);
    h.exec(Halcyra::format("UPDATE MessageTable SET internaldate_time_t=NULL WHERE id=%lld",
                           (long long)ids["undated"]));
    set_date("held", now() - 400 * DAY);
    // Removing the location rows leaves every message but "held" in no folder. The message rows,
    // attachment rows and files stay behind for the collector.
    h.exec(
        Halcyra::format("DELETE FROM MessageLocationTable WHERE message_id != %lld", (long long)ids["held"]));
    // With no last reap time, the next open of this store finds a reap due.
    h.exec("UPDATE GarbageCollectionTable SET last_reap_time_t=NULL");
  }
  void set_date(const char* name, int64_t t) {
    h.exec(Halcyra::format("UPDATE MessageTable SET internaldate_time_t=%lld WHERE id=%lld", (long long)t,
                           (long long)ids[name]));
  }
  std::string attachments() { return h.dir + "/attachments"; }
  bool has_files(const char* name) { return fs::exists(attachments() + "/" + std::to_string(ids[name])); }
  // Goes through the map, so names come out in alphabetical order. Expected lists must be written
  // that way, for example held before recent.
  std::vector<std::string> kept() {
    std::vector<std::string> out;
    for (const auto& [name, id] : ids)
      if (h.count("SELECT COUNT(*) FROM MessageTable WHERE id=" + std::to_string(id))) out.push_back(name);
    return out;
  }
};

TEST(GarbageCollector, ReapsOldMessagesNoFolderHoldsWithTheirRowsAndFiles) {
  ReapFixture f;
  // Listed files that are gone already, or that lie outside the attachments folder directly or
  // through a symbolic link, are forgotten without touching anything outside.
  std::string outside = Halcyra::Test::make_temp_subdir("outside");
  write_bytes(outside + "/victim", "keep");
  // The link points out of the store, so a listed path through it looks as if it were inside the
  // attachments folder but ends at the outside file.
  fs::create_directories(f.attachments() + "/99/1");
  fs::create_symlink(outside, f.attachments() + "/99/1/link");
  fs::create_directories(f.attachments() + "/50/60");
  fs::create_directories(f.attachments() + "/70");
  // This file is neither listed for deletion nor owned by a row, so the collector has to leave it
  // and its folder alone.
  write_bytes(f.attachments() + "/70/keep", "x");
  // Listed names are relative to the store's folder. Among these are a file that does not exist,
  // an absolute path, a path that climbs out with "..", and one that goes through the link.
  f.h.exec("INSERT INTO DeleteAttachmentFileTable (filename) VALUES ('attachments/1/1/gone'), ('" + outside +
           "/victim'), ('attachments/../../outside/victim'), ('attachments/99/1/link/victim'), ('')");

  auto gc = GC::create(f.h.account->get_db(), 300);
  run(gc->reap_async({}));
  EXPECT_EQ(f.kept(), (std::vector<std::string>{"held", "recent"}));
  // Each string ends in the name of its key column, so the format below only has to add "=" and
  // the id. The search table is keyed by docid, which is the message id.
  for (const char* table : {"MessageAttachmentTable WHERE message_id", "MessageSearchTable WHERE docid"})
    for (const char* name : {"old", "old2", "undated"})
      EXPECT_EQ(f.h.count(Halcyra::format("SELECT COUNT(*) FROM %s=%lld", table, (long long)f.ids[name])), 0)
          << table << " " << name;
  // Two messages are kept, "held" and "recent", with two attachments each.
  EXPECT_EQ(f.h.count("SELECT COUNT(*) FROM MessageAttachmentTable"), 4);
  EXPECT_FALSE(f.has_files("old"));
  EXPECT_FALSE(f.has_files("undated"));
  EXPECT_TRUE(f.has_files("recent"));
  EXPECT_TRUE(f.has_files("held"));
  // The refused entries leave the list as well; otherwise each later reap would meet them again.
  EXPECT_EQ(f.h.count("SELECT COUNT(*) FROM DeleteAttachmentFileTable"), 0);
  EXPECT_EQ(read_bytes(outside + "/victim"), "keep");
  // Empty folders go down to, not including, the attachments folder; one holding a file stays.
  EXPECT_FALSE(fs::exists(f.attachments() + "/50"));
  EXPECT_TRUE(fs::exists(f.attachments() + "/70/keep"));
  // The link itself remains, and because of it folder 99/1 is not empty and stays.
  EXPECT_TRUE(fs::exists(f.attachments() + "/99/1/link"));
  // One each for "old", "old2" and "undated".
  EXPECT_EQ(f.h.rows("SELECT reaped_messages_since_last_vacuum FROM GarbageCollectionTable"),
            std::vector<std::string>{"3"});
  EXPECT_GE(f.h.count("SELECT last_reap_time_t FROM GarbageCollectionTable"), now() - 60);
  EXPECT_FALSE(gc->get_is_running());
}

TEST(GarbageCollector, AReapAndAVacuumExcludeEachOther) {
  ReapFixture f;
  auto gc = GC::create(f.h.account->get_db(), 300);
  // Starts above 0 so that the reset by the vacuum can be seen.
  f.h.exec("UPDATE GarbageCollectionTable SET reaped_messages_since_last_vacuum=12");
  bool vacuumed = false;
  // The coroutine takes what it needs as parameters and captures nothing: the lambda object is
  // gone once this statement ends, while parameters live in the coroutine's frame. The flag is
  // passed by reference, so this test must not return before the vacuum is done.
  Halcyra::spawn(
      [](std::shared_ptr<GC> gc, bool& done) -> Halcyra::Task<void> {
        co_await gc->vacuum_async({});
        done = true;
      }(gc, vacuumed),
      "vacuum");
  // The main loop has not run since the spawn, so the running mark must be set before vacuum_async
  // first suspends. Set any later, it would let a second call slip in between.
  EXPECT_TRUE(gc->get_is_running());
  // A call made during the vacuum fails at once instead of waiting for its turn. Reap and vacuum
  // share one mark but report it in different words.
  EXPECT_EQ(error_of(gc->reap_async({})), "Cannot garbage collect " + gc->to_string() + ": already running");
  EXPECT_EQ(error_of(gc->vacuum_async({})), "Cannot vacuum " + gc->to_string() + ": already running");
  ASSERT_TRUE(Halcyra::Test::run_until([&] { return vacuumed; }));
  EXPECT_FALSE(gc->get_is_running());
  EXPECT_EQ(f.h.rows("SELECT reaped_messages_since_last_vacuum FROM GarbageCollectionTable"),
            std::vector<std::string>{"0"});
  EXPECT_GE(f.h.count("SELECT last_vacuum_time_t FROM GarbageCollectionTable"), now() - 60);
  // A vacuum removes no messages, not even the three that are due for reaping.
  EXPECT_EQ(f.kept().size(), 5u);
}

TEST(GarbageCollector, AnOpenVacuumsWhenEnoughWasReapedAndReapsInTheBackground) {
  ReapFixture f;
  // Meets both vacuum conditions, 10000 reaped and no earlier vacuum. The fixture has already made
  // a reap due.
  f.h.exec(
      "UPDATE GarbageCollectionTable SET reaped_messages_since_last_vacuum=10000, last_vacuum_time_t=NULL");
  int vacuums = 0;
  f.h.account->get_vacuum_monitor()->signal_finish().connect([&] { ++vacuums; });
  // The recommendation is acted on when the database opens, so the changed row takes effect only
  // after a close and a new open.
  f.h.close();
  f.h.open();
  EXPECT_EQ(vacuums, 1);
  // The reap that followed counted its three messages after the vacuum reset the count.
  EXPECT_EQ(f.h.rows("SELECT reaped_messages_since_last_vacuum FROM GarbageCollectionTable"),
            std::vector<std::string>{"3"});
  EXPECT_EQ(f.kept(), (std::vector<std::string>{"held", "recent"}));
  // Neither is due at the next open.
  f.h.close();
  // The last reap is moments old, and the reaped count of 3 is far below 10000.
  f.h.open();
  EXPECT_EQ(vacuums, 1);
  EXPECT_EQ(f.kept().size(), 2u);
}

// The killed half: reaps the store of GC_CRASH_DIR and is killed right after its GC_CRASH_AT-th commit.
TEST(GarbageCollectorCrash, KilledReap) {
  const char* dir = g_getenv("GC_CRASH_DIR");
  if (!dir)
    GTEST_SKIP() << "the killed half of GarbageCollector.AReapKilledAtEachCommitIsFinishedByTheNextOpen";
  int at = std::atoi(g_getenv("GC_CRASH_AT"));
  Monitors monitors;
  auto db = make_database(dir, monitors);
  int commits = 0;
  // The factory must be set before the open, since the open itself starts the collector. This is
  // how the hook gets onto a collector that the test does not create directly.
  db->set_collector_factory([&](std::shared_ptr<Database> database, int priority) {
    auto gc = GC::create(std::move(database), priority);
    gc->set_commit_hook([&](const char*) {
      // SIGKILL cannot be caught, so no destructor, rollback or close runs, and the store stays
      // exactly as that commit left it. The count is raised first, so 1 means killed after the
      // first commit.
      if (++commits == at) raise(SIGKILL);
    });
    return gc;
  });
  open_database(db);
  // Reached only when the process has survived the open; the wait gives the reap time to come to
  // the chosen commit. Getting past it means there were fewer commits than asked for.
  Halcyra::Test::run_task(db->wait_for_background_gc());
  FAIL() << "not killed after " << commits << " commits";
}

TEST(GarbageCollector, AReapKilledAtEachCommitIsFinishedByTheNextOpen) {
  char self[4096];
  // The test runs its own binary again as the process to be killed. readlink adds no terminating
  // zero, so one byte is kept free for it.
  ssize_t n = readlink("/proc/self/exe", self, sizeof self - 1);
  ASSERT_GT(n, 0);
  self[n] = '\0';
  // Three messages of two files each: three message commits, two file batches, the closing one.
  for (int at = 1; at <= 6; at++) {
    SCOPED_TRACE(at);
    std::string dir;
    std::map<std::string, int64_t> ids;
    {
      // The inner scope ends the fixture, and with it this process's use of the store, before the
      // child opens it. Only the path and the ids are carried out.
      ReapFixture f;
      dir = f.h.dir;
      ids = f.ids;
      // Swaps two roles: "recent" is now old enough to be reaped and "undated" gets a fresh date.
      // Three messages are still due: "old", "old2" and "recent".
      f.set_date("recent", now() - 40 * DAY);
      f.h.exec(Halcyra::format("UPDATE MessageTable SET internaldate_time_t=%lld WHERE id=%lld",
                               (long long)now(), (long long)ids["undated"]));
    }
    auto result =
        Halcyra::Test::run_command({"env", "GC_CRASH_DIR=" + dir, "GC_CRASH_AT=" + std::to_string(at), self,
                                    "--gtest_filter=GarbageCollectorCrash.KilledReap"});
    // A process killed by a signal is reported as 128 plus the signal number, here 128 + 9 = 137.
    // A child that skipped, failed or finished normally would end with another status and stop the
    // test here.
    ASSERT_EQ(result.exit_status, 128 + SIGKILL) << result.out << result.err;
    {
      // Opened directly, because an open through the harness would start the collector and finish
      // the work before the halfway state could be checked.
      auto raw = raw_open(dir + "/mirel.db", true);
      EXPECT_EQ(raw_rows(raw.get(), "PRAGMA integrity_check"), std::vector<std::string>{"ok"});
      // Every file left is still a row's, or listed for deletion.
      auto listed = raw_rows(raw.get(), "SELECT filename FROM DeleteAttachmentFileTable");
      auto rows = raw_rows(raw.get(), "SELECT message_id || '/' || id FROM MessageAttachmentTable");
      for (const auto& entry : fs::recursive_directory_iterator(dir + "/attachments")) {
        if (!entry.is_regular_file()) continue;
        auto relative = fs::relative(entry.path(), dir).string();
        // Files lie at attachments/message id/attachment id/name. For attachments/3/5/one.bin the
        // owner is "3/5", the form the query builds from the rows, while the deletion list would
        // hold the whole relative path.
        auto owner = fs::relative(entry.path().parent_path(), dir + "/attachments").string();
        bool is_row = std::find(rows.begin(), rows.end(), owner) != rows.end();
        bool is_listed = std::find(listed.begin(), listed.end(), relative) != listed.end();
        // A file with neither a row nor a list entry would stay on disk for good, since the
        // collector removes only files it finds listed. A row must therefore not vanish in one
        // commit and its file be listed in a later one.
        EXPECT_TRUE(is_row || is_listed) << relative;
      }
    }
    // The next open reaps again unless the last commit was made, and finishes the work.
    StoreHarness again(dir);
    std::vector<std::string> kept;
    for (const auto& [name, id] : ids)
      if (again.count("SELECT COUNT(*) FROM MessageTable WHERE id=" + std::to_string(id)))
        kept.push_back(name);
    EXPECT_EQ(kept, (std::vector<std::string>{"held", "undated"}));
    EXPECT_EQ(again.count("SELECT COUNT(*) FROM DeleteAttachmentFileTable"), 0);
    for (const char* name : {"old", "old2", "recent"})
      EXPECT_FALSE(fs::exists(dir + "/attachments/" + std::to_string(ids[name]))) << name;
  }
}

}  // namespace
}  // namespace Mirel::ImapDB
