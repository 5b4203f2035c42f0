/*
 * Builds paths in the case's temp folder, reads and writes whole files as raw bytes, and drives
 * SQLite through its C API. raw_open returns an owning handle that raw_exec and raw_int only
 * borrow, so the caller keeps it alive around them. A failed open, exec or prepare surfaces as
 * std::runtime_error, which expect_db_error doesn't catch.
 */
#include "mail/engine/db/tests/db-test-support.h"

#include <glib.h>

#include <fstream>
#include <iterator>
#include <stdexcept>

#include "tests/support/test-env.h"

namespace Mirel::Db::DbTest {

std::string temp_db_path(const std::string& name) { return Halcyra::Test::temp_dir() + "/" + name; }

Glib::RefPtr<Gio::File> temp_db_file(const std::string& name) {
  return Gio::File::create_for_path(temp_db_path(name));
}

std::string read_bytes(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

void write_bytes(const std::string& path, const std::string& bytes) {
  std::ofstream out(path, std::ios::binary | std::ios::trunc);
  out.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
}

std::string random_bytes(size_t count) {
  std::string bytes(count, '\0');
  for (auto& b : bytes) b = static_cast<char>(g_random_int_range(0, 256));
  return bytes;
}

RawDb raw_open(const std::string& path) {
  sqlite3* db = nullptr;
  if (sqlite3_open_v2(path.c_str(), &db, SQLITE_OPEN_READWRITE | SQLITE_OPEN_CREATE, nullptr) != SQLITE_OK) {
    // SQLite usually hands back a handle even when opening fails, and it has to be closed; closing
    // null does nothing.
    sqlite3_close_v2(db);
    throw std::runtime_error("cannot open " + path);
  }
  return RawDb(db);
}

void raw_exec(sqlite3* db, const std::string& sql) {
  char* message = nullptr;
  if (sqlite3_exec(db, sql.c_str(), nullptr, nullptr, &message) != SQLITE_OK) {
    // Copied first because the message belongs to SQLite and is gone after sqlite3_free.
    std::string text = message ? message : "?";
    sqlite3_free(message);
    throw std::runtime_error(sql + ": " + text);
  }
}

int raw_int(sqlite3* db, const std::string& sql) {
  sqlite3_stmt* stmt = nullptr;
  if (sqlite3_prepare_v2(db, sql.c_str(), -1, &stmt, nullptr) != SQLITE_OK) throw std::runtime_error(sql);
  int value = sqlite3_step(stmt) == SQLITE_ROW ? sqlite3_column_int(stmt, 0) : 0;
  sqlite3_finalize(stmt);
  return value;
}

}  // namespace Mirel::Db::DbTest
