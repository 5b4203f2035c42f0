#include "mail/engine/imap-db/tests/tokenizer-test-support.h"

#include <stdexcept>

#include "mail/engine/imap-db/unicodesn-tokenizer.h"

namespace Mirel::ImapDB::TokenizerTest {

std::ostream& operator<<(std::ostream& out, const Token& token) {
  return out << '"' << token.text << "\" " << token.start << '-' << token.end << " @" << token.position;
}

namespace {

std::string quote(const std::string& text, char q) {
  std::string out(1, q);
  for (char c : text) {
    out += c;
    if (c == q) out += q;
  }
  return out + q;
}

// "fts3tokenize(name, "arg", ...)" from "name, arg, ...".
std::string table_sql(const std::string& table, const std::string& arguments) {
  std::string sql = "CREATE VIRTUAL TABLE " + table + " USING fts3tokenize(";
  size_t start = 0;
  bool first = true;
  while (start <= arguments.size()) {
    size_t comma = arguments.find(", ", start);
    std::string part =
        arguments.substr(start, comma == std::string::npos ? std::string::npos : comma - start);
    sql += first ? part : ", " + quote(part, '"');
    first = false;
    if (comma == std::string::npos) break;
    start = comma + 2;
  }
  return sql + ")";
}

}  // namespace

Tokenizers::Tokenizers() {
  sqlite3* db = nullptr;
  sqlite3_open(":memory:", &db);
  db_.reset(db);
  if (sqlite3_unicodesn_register_tokenizer(db) != SQLITE_OK) throw std::runtime_error(sqlite3_errmsg(db));
}

std::string Tokenizers::create_error(const std::string& arguments) {
  std::string table = "probe" + std::to_string(queries_.size() + 1000);
  char* message = nullptr;
  int rc = sqlite3_exec(db_.get(), table_sql(table, arguments).c_str(), nullptr, nullptr, &message);
  std::string error = rc == SQLITE_OK ? "" : (message ? message : "error");
  sqlite3_free(message);
  if (rc == SQLITE_OK) sqlite3_exec(db_.get(), ("DROP TABLE " + table).c_str(), nullptr, nullptr, nullptr);
  return error;
}

std::vector<Token> Tokenizers::tokens(const std::string& arguments, const std::string& text) {
  auto found = queries_.find(arguments);
  if (found == queries_.end()) {
    std::string table = "t" + std::to_string(queries_.size());
    char* message = nullptr;
    if (sqlite3_exec(db_.get(), table_sql(table, arguments).c_str(), nullptr, nullptr, &message) !=
        SQLITE_OK) {
      std::string error = message ? message : "error";
      sqlite3_free(message);
      throw std::runtime_error(arguments + ": " + error);
    }
    sqlite3_stmt* statement = nullptr;
    sqlite3_prepare_v2(db_.get(),
                       ("SELECT token, start, \"end\", position FROM " + table + " WHERE input = ?").c_str(),
                       -1, &statement, nullptr);
    found = queries_.emplace(arguments, statement).first;
  }
  sqlite3_stmt* statement = found->second.get();
  sqlite3_reset(statement);
  sqlite3_bind_text(statement, 1, text.data(), static_cast<int>(text.size()), SQLITE_TRANSIENT);
  std::vector<Token> out;
  int rc;
  while ((rc = sqlite3_step(statement)) == SQLITE_ROW) {
    const auto* bytes = reinterpret_cast<const char*>(sqlite3_column_blob(statement, 0));
    out.push_back({std::string(bytes ? bytes : "", sqlite3_column_bytes(statement, 0)),
                   sqlite3_column_int(statement, 1), sqlite3_column_int(statement, 2),
                   sqlite3_column_int(statement, 3)});
  }
  if (rc != SQLITE_DONE) throw std::runtime_error(sqlite3_errmsg(db_.get()));
  return out;
}

}  // namespace Mirel::ImapDB::TokenizerTest
