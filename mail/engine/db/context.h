#pragma once
// The common base of every Db object. From any of them the chain reaches the objects above it: a
// result knows its statement, connection and database; a database knows no connection. The pointers
// are observers; ownership runs the other way (a result owns its statement, a statement its
// connection, and the database outlives its connections).
#include "mail/engine/common/base-object.h"

namespace Mirel::Db {

class Connection;
class Database;
class Result;
class Statement;

class Context : public BaseObject {
 public:
  virtual Database* get_database() const;
  virtual Connection* get_connection() const;
  virtual Statement* get_statement() const;
  virtual Result* get_result() const { return nullptr; }

  int throw_on_error(const char* method, int result, const char* sql = nullptr) const;

  // The SQL trace line; costs nothing unless SQL logging is on.
  void log(const char* fmt, ...) const __attribute__((format(printf, 2, 3)));
};

}  // namespace Mirel::Db
