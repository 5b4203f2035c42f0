/*
 * Gives the database tests a raw SQLite connection of their own, plus small helpers that build a
 * library file and read, write or look for files on disk. make_library_file holds its connection
 * only for the length of the call, so its handle is closed before the test goes on to use the
 * file.
 */
#include "sqlite-test-support.h"

#include <glibmm/fileutils.h>
#include <gtest/gtest.h>

#include <stdexcept>

OtherConnection::OtherConnection(const std::string& path) {
  // The create flag lets make_library_file start from a path where no file exists yet.
  if (sqlite3_open_v2(path.c_str(), &db_, SQLITE_OPEN_READWRITE | SQLITE_OPEN_CREATE, nullptr) != SQLITE_OK)
    throw std::runtime_error("cannot open " + path);
}

OtherConnection::~OtherConnection() { sqlite3_close_v2(db_); }

void OtherConnection::exec(const std::string& sql) {
  char* error = nullptr;
  if (sqlite3_exec(db_, sql.c_str(), nullptr, nullptr, &error) != SQLITE_OK) {
    // The text is copied before sqlite3_free releases SQLite's buffer.
    std::string message = error ? error : "?";
    sqlite3_free(error);
    throw std::runtime_error(sql + ": " + message);
  }
}

std::vector<std::string> OtherConnection::column(const std::string& sql) {
  std::vector<std::string> values;
  sqlite3_stmt* stmt = nullptr;
  if (sqlite3_prepare_v2(db_, sql.c_str(), -1, &stmt, nullptr) != SQLITE_OK)
    throw std::runtime_error(sql + ": " + sqlite3_errmsg(db_));
  while (sqlite3_step(stmt) == SQLITE_ROW) {
    const unsigned char* text = sqlite3_column_text(stmt, 0);
    // SQLite's pointer is good only until the next step, so the text is copied; an SQL NULL
    // arrives as a null pointer and is listed as the word NULL.
    values.push_back(text ? reinterpret_cast<const char*>(text) : "NULL");
  }
  sqlite3_finalize(stmt);
  return values;
}

void make_library_file(const std::string& path, const std::vector<std::string>& notes) {
  OtherConnection db(path);
  db.exec("CREATE TABLE Note (id INTEGER PRIMARY KEY, text TEXT)");
  for (const std::string& note : notes) {
    sqlite3_stmt* stmt = nullptr;
    sqlite3_prepare_v2(db.get(), "INSERT INTO Note (text) VALUES (?)", -1, &stmt, nullptr);
    sqlite3_bind_text(stmt, 1, note.c_str(), -1, SQLITE_TRANSIENT);
    EXPECT_EQ(sqlite3_step(stmt), SQLITE_DONE);
    sqlite3_finalize(stmt);
  }
}

std::string read_file(const std::string& path) { return Glib::file_get_contents(path); }

void write_file(const std::string& path, const std::string& content) { Glib::file_set_contents(path, content); }

bool file_exists(const std::string& path) { return Glib::file_test(path, Glib::FILE_TEST_EXISTS); }
