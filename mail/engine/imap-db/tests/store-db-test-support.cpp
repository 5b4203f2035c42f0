/*
 * Gives test cases two ways into one account folder: through the store's Database, which upgrades
 * the file, and through bare SQLite, which shows what the file holds. make_file_at_version uses
 * both: it opens a StoppingDatabase until pre_upgrade throws, closes it, then reads the version
 * back over a raw connection. SQLite errors on the raw side come out as std::runtime_error with
 * the path or the SQL in the text.
 */
#include "mail/engine/imap-db/tests/store-db-test-support.h"

#include <glibmm/fileutils.h>
#include <gtest/gtest.h>

#include <fstream>
#include <sstream>
#include <stdexcept>

#include "mail/engine/db/database-error.h"
#include "mail/engine/imap-db/unicodesn-tokenizer.h"
#include "tests/support/main-loop.h"
#include "tests/support/process.h"

namespace Mirel::ImapDB::StoreTest {

namespace {
Glib::RefPtr<Gio::File> file(const std::string& path) { return Gio::File::create_for_path(path); }
}  // namespace

StoppingDatabase::StoppingDatabase(const std::string& dir, int last_version)
    : Database(file(dir), file(dir + "/schema"), SimpleProgressMonitor::create(ProgressType::DB_UPGRADE),
               SimpleProgressMonitor::create(ProgressType::DB_VACUUM), "owner@example.com"),
      last_version_(last_version) {}

std::shared_ptr<StoppingDatabase> StoppingDatabase::create(const std::string& dir, int last_version) {
  return std::shared_ptr<StoppingDatabase>(new StoppingDatabase(dir, last_version));
}

// With `last_version_` at 25, version 25 passes and 26 throws, so the file stays at 25.
void StoppingDatabase::pre_upgrade(int version) {
  if (version > last_version_) raise_database_error(DatabaseError::GENERAL, "stopped before this version");
}

// The handlers hold a bare `this`: the object must stay where it was made and outlive whatever
// still signals its monitors.
Monitors::Monitors() {
  upgrade->signal_start().connect([this] { ++upgrade_starts; });
  upgrade->signal_finish().connect([this] { ++upgrade_finishes; });
  vacuum->signal_start().connect([this] { ++vacuum_starts; });
  vacuum->signal_finish().connect([this] { ++vacuum_finishes; });
}

std::shared_ptr<Database> make_database(const std::string& dir, Monitors& monitors) {
  return Database::create(file(dir), file(dir + "/schema"), monitors.upgrade, monitors.vacuum,
                          "owner@example.com");
}

void open_database(const std::shared_ptr<Database>& db) {
  Halcyra::Test::run_task(db->open_async(OPEN_FLAGS));
  // The reap an open starts would race what a case reads or writes straight in the file.
  Halcyra::Test::run_task(db->wait_for_background_gc());
}

void make_file_at_version(const std::string& dir, int version) {
  auto db = StoppingDatabase::create(dir, version);
  try {
    open_database(db);
    // Only the current version may end in a full open; for an older one, no stop means failure.
    // std::runtime_error is no Glib::Error, so the catch below lets it through.
    if (version < CURRENT_VERSION) throw std::runtime_error("the open went past the version");
  } catch (const Glib::Error& error) {
    // The text must match the one in pre_upgrade: it alone tells the planned stop from a real
    // failure of the open.
    if (error.what() != "stopped before this version") throw;
  }
  db->close();
  auto raw = raw_open(dir + "/mirel.db");
  if (raw_int(raw.get(), "PRAGMA user_version") != version)
    throw std::runtime_error("file not at the version");
}

RawDb raw_open(const std::string& path, bool with_tokenizer) {
  sqlite3* db = nullptr;
  // Without SQLITE_OPEN_CREATE a missing file is an error, not a new empty database.
  if (sqlite3_open_v2(path.c_str(), &db, SQLITE_OPEN_READWRITE, nullptr) != SQLITE_OK) {
    // A failed open can still leave a handle, which holds the error text and has to be closed;
    // closing null does nothing.
    std::string error = db ? sqlite3_errmsg(db) : "no memory";
    sqlite3_close_v2(db);
    throw std::runtime_error(path + ": " + error);
  }
  sqlite3_busy_timeout(db, 10000);
  if (with_tokenizer) sqlite3_unicodesn_register_tokenizer(db);
  return RawDb(db);
}

void raw_exec(sqlite3* db, const std::string& sql) {
  char* message = nullptr;
  if (sqlite3_exec(db, sql.c_str(), nullptr, nullptr, &message) != SQLITE_OK) {
    std::string error = message ? message : "error";
    sqlite3_free(message);
    throw std::runtime_error(sql + ": " + error);
  }
}

std::vector<std::string> raw_rows(sqlite3* db, const std::string& sql) {
  sqlite3_stmt* statement = nullptr;
  if (sqlite3_prepare_v2(db, sql.c_str(), -1, &statement, nullptr) != SQLITE_OK)
    throw std::runtime_error(sql + ": " + sqlite3_errmsg(db));
  std::vector<std::string> rows;
  int rc;
  while ((rc = sqlite3_step(statement)) == SQLITE_ROW) {
    std::string row;
    for (int i = 0; i < sqlite3_column_count(statement); ++i) {
      if (i) row += "|";
      const auto* text = sqlite3_column_text(statement, i);
      row += text ? reinterpret_cast<const char*>(text) : "NULL";
    }
    rows.push_back(row);
  }
  // The loop ends on any code but SQLITE_ROW, so an error midway shows only in `rc`. Finalizing
  // before the check leaves no open statement behind the throw.
  sqlite3_finalize(statement);
  if (rc != SQLITE_DONE) throw std::runtime_error(sql + ": " + sqlite3_errmsg(db));
  return rows;
}

int raw_int(sqlite3* db, const std::string& sql) {
  auto rows = raw_rows(db, sql);
  // No row gives 0; of "5|7" only the 5 is read, and "NULL" makes std::stoi throw.
  return rows.empty() ? 0 : std::stoi(rows[0]);
}

std::string cli_schema(const std::string& path) {
  return Halcyra::Test::run_checked({"sqlite3", "-readonly", path, ".schema"});
}

std::string read_bytes(const std::string& path) { return Glib::file_get_contents(path); }

void write_bytes(const std::string& path, const std::string& bytes) {
  std::ofstream out(path, std::ios::binary);
  out << bytes;
}

}  // namespace Mirel::ImapDB::StoreTest
