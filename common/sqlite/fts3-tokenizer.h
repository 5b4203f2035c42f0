#pragma once
// A full-text tokenizer module made known to a connection, as SQLite's FTS3 and FTS4 take one: through
// the SQL function fts3_tokenizer() with the module's address. The address goes in as a bound
// parameter, which SQLite accepts even where fts3_tokenizer()'s two-argument form is disabled for SQL
// text (SQLITE_DBCONFIG_ENABLE_FTS3_TOKENIZER off).
#include <sqlite3.h>

struct sqlite3_tokenizer_module;

namespace Halcyra::Sqlite {

// Registers `module` under `name` on `handle` (a connection of ours or another's); SQLite's result.
// The module must outlive every connection it is registered on.
int register_fts3_tokenizer(sqlite3* handle, const char* name, const sqlite3_tokenizer_module* module);

}  // namespace Halcyra::Sqlite
