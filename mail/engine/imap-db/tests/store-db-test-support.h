#pragma once
// Account databases in the case's temp folder: the store's database as the account store opens it,
// one that stops before a given version (a file as an older program left it), and what the file
// holds, read straight through SQLite.
#include <giomm/file.h>
#include <sqlite3.h>

#include <memory>
#include <string>
#include <vector>

#include "mail/engine/api/simple-progress-monitor.h"
#include "mail/engine/imap-db/database.h"

namespace Mirel::ImapDB::StoreTest {

// The version of the last upgrade script: a store just made or opened is at it.
constexpr int CURRENT_VERSION = 26;

constexpr Db::DatabaseFlags OPEN_FLAGS = Db::DatabaseFlags::CREATE_DIRECTORY |
                                         Db::DatabaseFlags::CREATE_FILE | Db::DatabaseFlags::CHECK_CORRUPTION;

// Ends the open before the script of the first version above `last_version`, as if this program
// knew no later one.
class StoppingDatabase : public Database {
 public:
  static std::shared_ptr<StoppingDatabase> create(const std::string& dir, int last_version);
  void pre_upgrade(int version) override;

 private:
  StoppingDatabase(const std::string& dir, int last_version);
  int last_version_;
};

struct Monitors {
  std::shared_ptr<SimpleProgressMonitor> upgrade = SimpleProgressMonitor::create(ProgressType::DB_UPGRADE);
  std::shared_ptr<SimpleProgressMonitor> vacuum = SimpleProgressMonitor::create(ProgressType::DB_VACUUM);
  int upgrade_starts = 0, upgrade_finishes = 0, vacuum_starts = 0, vacuum_finishes = 0;
  Monitors();
};

std::shared_ptr<Database> make_database(const std::string& dir, Monitors& monitors);
// Opens a database of `dir` as the account store does and waits for it and for the reap it started.
void open_database(const std::shared_ptr<Database>& db);
// Leaves "mirel.db" in `dir` at `version`, made by this program's own scripts and steps.
void make_file_at_version(const std::string& dir, int version);

// Straight through SQLite, without the store's set-up unless asked.
struct RawClose {
  void operator()(sqlite3* db) const { sqlite3_close_v2(db); }
};
using RawDb = std::unique_ptr<sqlite3, RawClose>;
RawDb raw_open(const std::string& path, bool with_tokenizer = false);
void raw_exec(sqlite3* db, const std::string& sql);
// Every row of a query, its columns joined by "|" (NULL as "NULL").
std::vector<std::string> raw_rows(sqlite3* db, const std::string& sql);
int raw_int(sqlite3* db, const std::string& sql);

// The sqlite3 tool's ".schema" of a file.
std::string cli_schema(const std::string& path);

std::string read_bytes(const std::string& path);
void write_bytes(const std::string& path, const std::string& bytes);

}  // namespace Mirel::ImapDB::StoreTest
