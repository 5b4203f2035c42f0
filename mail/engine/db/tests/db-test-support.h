#pragma once
// Helpers for the Db layer's tests: database files in the case's temp folder and a raw SQLite handle
// that plays another program holding the same file.
#include <giomm/file.h>
#include <sqlite3.h>

#include <memory>
#include <string>

#include "mail/engine/db/database-error.h"

namespace Mirel::Db::DbTest {

// A path in the case's temp folder; the file is not created.
std::string temp_db_path(const std::string& name = "test.db");
Glib::RefPtr<Gio::File> temp_db_file(const std::string& name = "test.db");

std::string read_bytes(const std::string& path);
void write_bytes(const std::string& path, const std::string& bytes);
std::string random_bytes(size_t count);

// Another connection to the file, straight through SQLite.
struct RawClose {
  void operator()(sqlite3* db) const { sqlite3_close_v2(db); }
};
using RawDb = std::unique_ptr<sqlite3, RawClose>;
RawDb raw_open(const std::string& path);
void raw_exec(sqlite3* db, const std::string& sql);
// Column 0 of the first row as an int (0 without a row).
int raw_int(sqlite3* db, const std::string& sql);

// Runs `body`, expecting a database error with `code`; returns its message.
template <class F>
std::string expect_db_error(DatabaseError code, F&& body);

}  // namespace Mirel::Db::DbTest

#include <gtest/gtest.h>

namespace Mirel::Db::DbTest {
template <class F>
std::string expect_db_error(DatabaseError code, F&& body) {
  try {
    body();
  } catch (const Glib::Error& error) {
    EXPECT_EQ(error.domain(), database_error_quark()) << error.what();
    EXPECT_EQ(error.code(), static_cast<int>(code)) << error.what();
    return error.what();
  }
  ADD_FAILURE() << "no database error " << static_cast<int>(code);
  return {};
}
}  // namespace Mirel::Db::DbTest
