/*
 * Fills an engine store from the Dovecot fixture in a child process and prepares files for cold
 * runs. sync_account starts the benchmark's own program again with "--sync", and its main hands
 * the arguments to run_sync. There a polling thread watches the database while the main thread
 * runs the engine, and the two share only a pair of atomic flags.
 */
#include "mail/client/bench/synced-account.h"

#include <fcntl.h>
#include <giomm/init.h>
#include <glibmm/fileutils.h>
#include <sqlite3.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <filesystem>
#include <stdexcept>
#include <thread>

#include "common/awaiters.h"
#include "common/bench/bench.h"
#include "common/connections.h"
#include "mail/engine/imap-engine/account-synchronizer.h"
#include "mail/engine/imap-engine/bench/fixture-account.h"
#include "mail/engine/imap-engine/minimal-folder.h"
#include "mail/engine/imap/api/imap-init.h"
#include "tests/support/dovecot-fixture.h"

namespace fs = std::filesystem;
using namespace Mirel;

namespace MailClientBench {

int run_sync(int port, const std::string& user, const std::string& password, const std::string& dir, long total) {
  Gio::init();
  Imap::init();
  auto account = Bench::fixture_account(port, user, password, dir, false,
                                        [](AccountInformation& info) { info.set_prefetch_period_days(-1); });
  auto synchronizer = ImapEngine::AccountSynchronizer::create(account);
  Halcyra::Connections connections;
  connections += Bench::unpace_sync(*synchronizer, *account);
  // The store is looked at from a thread of its own, seldom: a reader never holds up the writer, and a
  // message that several folders hold is one row with a place in each.
  const std::string file = dir + "/mirel.db";
  std::atomic<bool> synced{false}, stop{false};
  // The poller ends at the first full count, so `synced` never turns back to false. It sleeps
  // before each look, so the end is noticed about a second late at worst, which the child's
  // measured time includes.
  std::thread poller([&] {
    sqlite3* db = nullptr;
    while (!stop && !synced) {
      std::this_thread::sleep_for(std::chrono::seconds(1));
      // Read-only never creates the file, so until the engine has made it the open fails and is
      // tried again next round. SQLite can hand back a handle even then, hence the close.
      if (!db && sqlite3_open_v2(file.c_str(), &db, SQLITE_OPEN_READONLY, nullptr) != SQLITE_OK) {
        sqlite3_close(db);
        db = nullptr;
        continue;
      }
      sqlite3_busy_timeout(db, 1000);
      sqlite3_stmt* statement = nullptr;
      // With a `total` of 3, one message in two folders and another in one give three locations
      // and pass. A failed query leaves `synced` false for the next round.
      if (sqlite3_prepare_v2(db,
                             "SELECT (SELECT COUNT(*) FROM MessageLocationTable), "
                             "(SELECT COUNT(*) FROM MessageTable WHERE fields != 1023)",
                             -1, &statement, nullptr) == SQLITE_OK &&
          sqlite3_step(statement) == SQLITE_ROW)
        synced = sqlite3_column_int64(statement, 0) >= total && sqlite3_column_int64(statement, 1) == 0;
      sqlite3_finalize(statement);
    }
    sqlite3_close(db);
  });
  return Halcyra::Bench::run_guarded("sync", [&] {
    Halcyra::run_until_complete(account->open_async());
    // 1800 * 1000 ms is 30 minutes. A full store is not enough: the synchronizer must be idle too.
    const bool done = Bench::iterate_until([&] { return synced && synchronizer->is_idle(); }, 1800 * 1000);
    // After a timeout `synced` is still false, so only `stop` ends the poller. The join precedes
    // the throw because destroying a joinable thread ends the process.
    stop = true;
    poller.join();
    if (!done) throw std::runtime_error("the sync did not end within 30 minutes");
    Halcyra::run_until_complete(synchronizer->stop_async());
    Halcyra::run_until_complete(account->close_async());
  });
}

double sync_account(const std::string& self, const Halcyra::Test::DovecotFixture& server,
                    const std::string& account_dir, long total, const std::string& log_prefix) {
  Halcyra::Bench::ProcessOptions options;
  options.stdout_path = log_prefix + ".out";
  options.stderr_path = log_prefix + ".err";
  // Seven arguments in the order main reads them; it checks for exactly that count.
  return Halcyra::Bench::time_process({self, "--sync", std::to_string(server.imap_port()), server.user(),
                                       server.password(), account_dir, std::to_string(total)},
                                      options);
}

void write_account(const std::string& dir, const Halcyra::Test::DovecotFixture& server) {
  fs::create_directories(dir);
  Glib::file_set_contents(dir + "/mirel.ini",
                          "[AccountInformation]\nreal_name=Tester\nservice_provider=OTHER\nordinal=1\n"
                          "prefetch_period_days=-1\nimap_username=" + server.user() +
                              "\nimap_host=127.0.0.1\nimap_port=" + std::to_string(server.imap_port()) +
                              "\nimap_ssl=false\nimap_starttls=false\nsmtp_host=127.0.0.1\nsmtp_port=25\n"
                              "smtp_ssl=false\nsmtp_starttls=false\nsmtp_use_imap_credentials=true\n");
}

void evict(const std::string& path) {
  std::error_code ec;
  auto drop = [](const fs::path& file) {
    const int fd = open(file.c_str(), O_RDONLY | O_CLOEXEC);
    if (fd < 0) return;
    // The advice below leaves dirty pages cached, so they are written out first. Its length of 0
    // means to the end of the file.
    fdatasync(fd);
    posix_fadvise(fd, 0, 0, POSIX_FADV_DONTNEED);
    close(fd);
  };
  if (fs::is_regular_file(path, ec)) return drop(path);
  // A missing path sets `ec` and the loop does not run.
  for (auto it = fs::recursive_directory_iterator(path, ec); !ec && it != fs::recursive_directory_iterator();
       it.increment(ec))
    if (it->is_regular_file(ec)) drop(it->path());
}

}  // namespace MailClientBench
