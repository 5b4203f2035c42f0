#pragma once
// One in-memory SQLite connection with "unicodesn" registered, and the tokens that any tokenizer of
// that SQLite gives for a text through an fts3tokenize table.
#include <sqlite3.h>

#include <map>
#include <memory>
#include <ostream>
#include <string>
#include <vector>

namespace Mirel::ImapDB::TokenizerTest {

struct Token {
  std::string text;
  int start;
  int end;
  int position;
  bool operator==(const Token&) const = default;
};
std::ostream& operator<<(std::ostream& out, const Token& token);

class Tokenizers {
 public:
  Tokenizers();
  // The tokens of `text` from a table "fts3tokenize(<arguments>)", such as "unicodesn, stemmer=english"
  // (arguments after the first are quoted for it). Throws with SQLite's message when the table
  // cannot be made.
  std::vector<Token> tokens(const std::string& arguments, const std::string& text);
  // SQLite's message when the table cannot be made, empty when it can.
  std::string create_error(const std::string& arguments);
  sqlite3* handle() const { return db_.get(); }

 private:
  struct Close {
    void operator()(sqlite3* db) const { sqlite3_close_v2(db); }
  };
  struct Finalize {
    void operator()(sqlite3_stmt* s) const { sqlite3_finalize(s); }
  };
  std::unique_ptr<sqlite3, Close> db_;
  std::map<std::string, std::unique_ptr<sqlite3_stmt, Finalize>> queries_;
};

}  // namespace Mirel::ImapDB::TokenizerTest
