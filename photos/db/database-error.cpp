/*
 * Sorts SQLite result codes into a few error codes and supplies the domain they are raised under;
 * the shared connection in database-table.cpp takes both through its error map.
 */
#include "database-error.h"

#include <sqlite3.h>

const Halcyra::ErrorDomain& DatabaseError::domain() {
  static const Halcyra::ErrorDomain domain("database_error-quark");
  return domain;
}

std::optional<DatabaseError::Code> DatabaseError::code_for(int sqlite_result) {
  // The whole value is compared, not just its primary code: SQLITE_IOERR (10) gives STORAGE, while
  // SQLITE_IOERR_READ (266) reaches the default and gives GENERAL.
  switch (sqlite_result) {
    case SQLITE_OK:
    case SQLITE_ROW:
    case SQLITE_DONE:
      return std::nullopt;
    case SQLITE_PERM:
    case SQLITE_BUSY:
    case SQLITE_READONLY:
    case SQLITE_IOERR:
    case SQLITE_CORRUPT:
    case SQLITE_CANTOPEN:
    case SQLITE_NOLFS:
    case SQLITE_AUTH:
    case SQLITE_FORMAT:
    case SQLITE_NOTADB:
      return STORAGE;
    case SQLITE_NOMEM:
      return OUT_OF_MEMORY;
    case SQLITE_ABORT:
    case SQLITE_LOCKED:
    case SQLITE_INTERRUPT:
      return INTERRUPTED;
    case SQLITE_FULL:
    case SQLITE_EMPTY:
    case SQLITE_TOOBIG:
    case SQLITE_CONSTRAINT:
    case SQLITE_RANGE:
      return LIMIT;
    case SQLITE_SCHEMA:
    case SQLITE_MISMATCH:
      return SCHEMA_MISMATCH;
    default:
      return GENERAL;
  }
}
