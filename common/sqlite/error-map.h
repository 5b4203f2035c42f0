#pragma once
// How a component names SQLite's failures: its own error domain, and the code in it for each SQLite
// result. Connections raise their failures through one.
#include "common/error-domain.h"

namespace Halcyra::Sqlite {

struct ErrorMap {
  const ErrorDomain& (*domain)();
  // The domain's code for a result that is not OK, ROW or DONE.
  int (*code_for)(int result);
};

// "halcyra_sqlite_error-quark", whose codes are SQLite's primary result codes.
const ErrorMap& default_error_map();

// OK, ROW and DONE are no failure.
bool is_failure(int result);

}  // namespace Halcyra::Sqlite
