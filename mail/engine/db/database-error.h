#pragma once
// The database error domain: every failure of the Db layer that is not a cancellation or a file-layer
// error. Callers above tell a damaged file (CORRUPT), an unreadable one (ACCESS) and one written by a
// newer program (SCHEMA_VERSION) apart by these codes.
#include <glibmm/error.h>

#include "common/error-domain.h"
#include "common/sqlite/error-map.h"

namespace Mirel {

enum class DatabaseError {
  GENERAL = 0,
  NOT_OPEN = 1,
  BUSY = 2,
  CORRUPT = 3,
  ACCESS = 4,
  NO_MEMORY = 5,
  ABORTED = 6,
  INTERRUPTED = 7,
  LIMIT = 8,
  MISMATCH = 9,
  FINISHED = 10,
  SCHEMA_VERSION = 11,
};

const Halcyra::ErrorDomain& database_error_domain();
GQuark database_error_quark();

Glib::Error make_database_error(DatabaseError code, const Glib::ustring& message);
[[noreturn]] void raise_database_error(DatabaseError code, const Glib::ustring& message);
bool is_database_error(const Glib::Error& error, DatabaseError code);
// A LIMIT error of SQLite's "database or disk is full": the file could not grow. Its text is
// kDiskFullPrefix and the store's path.
inline constexpr const char* kDiskFullPrefix = "The disk is full: the mail store ";
bool is_disk_full(const Glib::Error& error);

// The database error code for an SQLite primary result code that is not OK, ROW or DONE.
DatabaseError database_error_for_sqlite(int result);
// Both, for the suite's SQLite holder.
const Halcyra::Sqlite::ErrorMap& database_error_map();

}  // namespace Mirel
