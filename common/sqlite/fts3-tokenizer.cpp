#include "common/sqlite/fts3-tokenizer.h"

namespace Halcyra::Sqlite {

int register_fts3_tokenizer(sqlite3* handle, const char* name, const sqlite3_tokenizer_module* module) {
  sqlite3_stmt* statement = nullptr;
  const int rc = sqlite3_prepare_v2(handle, "SELECT fts3_tokenizer(?, ?)", -1, &statement, nullptr);
  if (rc != SQLITE_OK) return rc;
  sqlite3_bind_text(statement, 1, name, -1, SQLITE_TRANSIENT);
  sqlite3_bind_blob(statement, 2, &module, sizeof module, SQLITE_TRANSIENT);
  sqlite3_step(statement);
  // Finalizing hands back the step's failure, if it had one.
  return sqlite3_finalize(statement);
}

}  // namespace Halcyra::Sqlite
