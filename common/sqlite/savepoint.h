#pragma once
// One step on a connection that either completes or leaves nothing behind, also inside a transaction
// that is already open: a SQLite savepoint held for a scope. It is rolled back and let go when its
// holder goes without release(). Failures raise the connection's error.
#include <string>

namespace Halcyra::Sqlite {

class Connection;

class Savepoint {
 public:
  // `name` is the program's own identifier, never outside text.
  Savepoint(Connection& connection, const std::string& name);
  ~Savepoint();
  Savepoint(const Savepoint&) = delete;
  Savepoint& operator=(const Savepoint&) = delete;

  // Keeps what was done since the savepoint. The outermost savepoint commits here; a release that
  // fails (a busy database, a deferred constraint) leaves it open, and it is rolled back at the end.
  void release();

 private:
  Connection& connection_;
  std::string quoted_;
  bool open_ = true;
};

}  // namespace Halcyra::Sqlite
