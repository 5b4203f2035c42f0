#include "common/sqlite/backup.h"

#include "common/sqlite/connection.h"

namespace Halcyra::Sqlite {

int backup(Connection& source, Connection& target) {
  if (!source.is_open()) return source.closed_code();
  if (!target.is_open()) return target.closed_code();
  sqlite3_backup* copy = sqlite3_backup_init(target.get_handle(), "main", source.get_handle(), "main");
  // The target's handle carries the reason.
  if (!copy) return sqlite3_errcode(target.get_handle());
  const int stepped = sqlite3_backup_step(copy, -1);
  // Finishing puts a failed step's code and message on the target.
  const int finished = sqlite3_backup_finish(copy);
  if (stepped != SQLITE_DONE) return is_failure(finished) ? finished : stepped;
  return finished;
}

}  // namespace Halcyra::Sqlite
