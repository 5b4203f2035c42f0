/*
 * Supplies the default error domain and code mapping, and tells failures from ordinary results.
 */
#include "common/sqlite/error-map.h"

#include <sqlite3.h>

namespace Halcyra::Sqlite {

namespace {
const ErrorDomain& default_domain() {
  static const ErrorDomain domain("halcyra_sqlite_error-quark");
  return domain;
}
// Extended results keep their detail above the low byte: 261 (SQLITE_BUSY_RECOVERY) gives 5,
// SQLITE_BUSY.
int primary_code(int result) { return result & 0xff; }
}  // namespace

const ErrorMap& default_error_map() {
  static const ErrorMap map{&default_domain, &primary_code};
  return map;
}

bool is_failure(int result) { return result != SQLITE_OK && result != SQLITE_ROW && result != SQLITE_DONE; }

}  // namespace Halcyra::Sqlite
