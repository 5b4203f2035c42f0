#pragma once
// A second, independent connection to a library file, as another process would hold it.
#include <sqlite3.h>

#include <string>
#include <vector>

class OtherConnection {
 public:
  explicit OtherConnection(const std::string& path);
  ~OtherConnection();
  OtherConnection(const OtherConnection&) = delete;
  OtherConnection& operator=(const OtherConnection&) = delete;

  // Runs SQL that must succeed.
  void exec(const std::string& sql);
  // The first column of every row, as text.
  std::vector<std::string> column(const std::string& sql);
  sqlite3* get() const { return db_; }

 private:
  sqlite3* db_ = nullptr;
};

// Writes a library file with one "Note" row per text.
void make_library_file(const std::string& path, const std::vector<std::string>& notes);

std::string read_file(const std::string& path);
void write_file(const std::string& path, const std::string& content);
bool file_exists(const std::string& path);
