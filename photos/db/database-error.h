#pragma once
// The error domain of the photo library tables: SQLite result codes sorted into what a caller can
// act on. Raised as Glib::Error in the domain "database_error-quark".
#include <optional>

#include "common/error-domain.h"

struct DatabaseError {
  enum Code {
    GENERAL = 0,          // every result not listed below, extended result codes included
    STORAGE = 1,          // PERM, BUSY, READONLY, IOERR, CORRUPT, CANTOPEN, NOLFS, AUTH, FORMAT, NOTADB
    OUT_OF_MEMORY = 2,    // NOMEM
    INTERRUPTED = 3,      // ABORT, LOCKED, INTERRUPT
    LIMIT = 4,            // FULL, EMPTY, TOOBIG, CONSTRAINT, RANGE
    SCHEMA_MISMATCH = 5,  // SCHEMA, MISMATCH
  };

  static const Halcyra::ErrorDomain& domain();

  // The code for a SQLite result; none for OK, ROW and DONE, which are no error.
  static std::optional<Code> code_for(int sqlite_result);
};
