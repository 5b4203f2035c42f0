#pragma once
// Answers of recent lookups, kept only while the database file provably holds what they were read
// from. Every commit to a rollback-journal database, by any connection of any program, writes a new
// change counter into the file's header before the commit ends, and a writer holds the file locked
// against readers from that write until it is done. So an answer read under SQLite's lock together
// with the header stays right for as long as the header reads the same; the header is read through
// SQLite's own file handle without taking the lock, which is one read instead of SQLite's four lock
// calls, three stats and one read. A database in WAL mode commits without touching the header: its
// answers are never kept.
#include <sqlite3.h>

#include <array>
#include <cstddef>
#include <optional>
#include <string>
#include <unordered_map>
#include <vector>

namespace Vindle {

class LookedUpRows {
 public:
  using Row = std::vector<std::string>;  // the lookup's answer: empty, or the three values

  // The kept answer for `uri`, when the file has not changed since it was read. A changed file
  // forgets every answer.
  std::optional<Row> find(sqlite3* db, const std::string& uri);
  // Keeps `row`, read for `uri` inside a read transaction still open on `db`.
  void keep(sqlite3* db, const std::string& uri, Row row);
  // Forgets every answer (after a write of our own, or a reopen).
  void clear();

 private:
  static constexpr size_t header_size = 100;
  using Header = std::array<unsigned char, header_size>;
  // Bounds on what is kept; beyond them everything is forgotten and keeping starts again.
  static constexpr size_t max_rows = 4096;
  static constexpr size_t max_bytes = size_t(4) << 20;

  // The file's header as it is now; nullopt when it cannot be read, is short or is a WAL database's.
  static std::optional<Header> read_header(sqlite3* db);

  std::optional<Header> header_;
  std::unordered_map<std::string, Row> rows_;
  size_t bytes_ = 0;
};

}  // namespace Vindle
