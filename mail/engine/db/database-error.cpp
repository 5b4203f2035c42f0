#include "mail/engine/db/database-error.h"

#include <sqlite3.h>

#include "common/printf.h"

namespace Mirel {

const Halcyra::ErrorDomain& database_error_domain() {
  static const Halcyra::ErrorDomain domain("mirel_database_error-quark");
  return domain;
}

namespace {
// Known to glibmm as the library loads, before any thread can raise one: an error of the domain that
// comes back through GLib keeps its domain and code in every host of the library.
[[maybe_unused]] const bool registered = (database_error_domain().register_with_glibmm(), true);
}  // namespace

GQuark database_error_quark() { return database_error_domain().quark(); }

Glib::Error make_database_error(DatabaseError code, const Glib::ustring& message) {
  return database_error_domain().make(static_cast<int>(code), message);
}

void raise_database_error(DatabaseError code, const Glib::ustring& message) {
  throw make_database_error(code, message);
}

bool is_database_error(const Glib::Error& error, DatabaseError code) {
  return database_error_domain().matches(error, static_cast<int>(code));
}

bool is_disk_full(const Glib::Error& error) {
  // LIMIT holds several SQLite results; the layer words the full file alone.
  return is_database_error(error, DatabaseError::LIMIT) && error.what().raw().rfind(kDiskFullPrefix, 0) == 0;
}

DatabaseError database_error_for_sqlite(int result) {
  // Extended codes (above 26) deliberately fall through to GENERAL with the unknown ones.
  switch (result) {
    case SQLITE_BUSY:
    case SQLITE_LOCKED:
      return DatabaseError::BUSY;
    case SQLITE_CORRUPT:
    case SQLITE_FORMAT:
    case SQLITE_NOTADB:
      return DatabaseError::CORRUPT;
    case SQLITE_PERM:
    case SQLITE_READONLY:
    case SQLITE_IOERR:
    case SQLITE_CANTOPEN:
    case SQLITE_NOLFS:
    case SQLITE_AUTH:
      return DatabaseError::ACCESS;
    case SQLITE_NOMEM:
      return DatabaseError::NO_MEMORY;
    case SQLITE_ABORT:
      return DatabaseError::ABORTED;
    case SQLITE_INTERRUPT:
      return DatabaseError::INTERRUPTED;
    case SQLITE_FULL:
    case SQLITE_EMPTY:
    case SQLITE_TOOBIG:
    case SQLITE_CONSTRAINT:
    case SQLITE_RANGE:
      return DatabaseError::LIMIT;
    case SQLITE_SCHEMA:
    case SQLITE_MISMATCH:
      return DatabaseError::MISMATCH;
    default:
      return DatabaseError::GENERAL;
  }
}

const Halcyra::Sqlite::ErrorMap& database_error_map() {
  static const Halcyra::Sqlite::ErrorMap map{
      &database_error_domain, [](int result) { return int(database_error_for_sqlite(result)); }};
  return map;
}

}  // namespace Mirel
