// Arbitrary bytes, broken UTF-8 included, through the tokenizer under each kind of argument: every
// token lies inside the input in order, and without a stemmer the tokens and offsets are those of
// SQLite's unicode61 on the same bytes.
#include <sqlite3.h>

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

#include "mail/engine/imap-db/unicodesn-tokenizer.h"

namespace {

// Defaulted equality compares text, both offsets and position, so the comparison with unicode61
// covers all four.
struct Token {
  std::string text;
  int start, end, position;
  bool operator==(const Token&) const = default;
};

// Built once per process. The first four entries of ours line up by index with theirs, one pair
// per argument string; the three stemmer tables come after them and have no counterpart. Adding a
// stemmer before the pairs would break that match.
struct Tables {
  sqlite3* db = nullptr;
  std::vector<sqlite3_stmt*> ours, theirs;

  Tables() {
    sqlite3_open(":memory:", &db);
    sqlite3_unicodesn_register_tokenizer(db);
    const char* args[] = {"", ", \"remove_diacritics=0\"", ", \"tokenchars=_-\xC3\xA9\"",
                          ", \"separators=ax\""};
    int n = 0;
    for (const char* arg : args) {
      // The names part at index 7, 's' in unicodesn and '6' in unicode61, which is how each
      // statement finds its list.
      for (const char* name : {"unicodesn", "unicode61"}) {
        std::string table = std::string(name) + std::to_string(n);
        std::string sql = "CREATE VIRTUAL TABLE " + table + " USING fts3tokenize(" + name + arg + ")";
        if (sqlite3_exec(db, sql.c_str(), nullptr, nullptr, nullptr) != SQLITE_OK) abort();
        sqlite3_stmt* statement = nullptr;
        sql = "SELECT token, start, \"end\", position FROM " + table + " WHERE input = ?";
        sqlite3_prepare_v2(db, sql.c_str(), -1, &statement, nullptr);
        (name[7] == 's' ? ours : theirs).push_back(statement);
      }
      ++n;
    }
    for (const char* stemmer : {"english", "russian", "turkish"}) {
      std::string table = std::string("stem_") + stemmer;
      std::string sql =
          "CREATE VIRTUAL TABLE " + table + " USING fts3tokenize(unicodesn, \"stemmer=" + stemmer + "\")";
      if (sqlite3_exec(db, sql.c_str(), nullptr, nullptr, nullptr) != SQLITE_OK) abort();
      sqlite3_stmt* statement = nullptr;
      sql = "SELECT token, start, \"end\", position FROM " + table + " WHERE input = ?";
      sqlite3_prepare_v2(db, sql.c_str(), -1, &statement, nullptr);
      ours.push_back(statement);
    }
  }
};

// The statement must be reset before it can take a new binding, since the last run left it
// stepped. SQLITE_STATIC makes SQLite read the caller's buffer in place, so data has to stay valid
// while the rows are read.
std::vector<Token> run(sqlite3_stmt* statement, const uint8_t* data, size_t size) {
  sqlite3_reset(statement);
  sqlite3_bind_text(statement, 1, reinterpret_cast<const char*>(data), static_cast<int>(size), SQLITE_STATIC);
  std::vector<Token> tokens;
  while (sqlite3_step(statement) == SQLITE_ROW) {
    const auto* bytes = static_cast<const char*>(sqlite3_column_blob(statement, 0));
    tokens.push_back({std::string(bytes ? bytes : "", sqlite3_column_bytes(statement, 0)),
                      sqlite3_column_int(statement, 1), sqlite3_column_int(statement, 2),
                      sqlite3_column_int(statement, 3)});
  }
  return tokens;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  static Tables tables;
  // The cap bounds the work per input and keeps the casts of size to int exact.
  if (size > 4096) return 0;
  for (size_t i = 0; i < tables.ours.size(); ++i) {
    auto tokens = run(tables.ours[i], data, size);
    int last_end = 0;
    for (size_t k = 0; k < tokens.size(); ++k) {
      const Token& t = tokens[k];
      // Tokens may touch but not overlap: after one ending at 3, the next may start at 3 but not
      // at 2. Empty ranges and gaps in the position numbering also abort.
      if (t.position != static_cast<int>(k) || t.start < last_end || t.end <= t.start ||
          t.end > static_cast<int>(size))
        abort();
      last_end = t.end;
    }
    // Past the paired tables only the range checks above apply.
    if (i < tables.theirs.size() && tokens != run(tables.theirs[i], data, size)) {
      fprintf(stderr, "unicodesn and unicode61 differ under table %zu\n", i);
      abort();
    }
  }
  return 0;
}
