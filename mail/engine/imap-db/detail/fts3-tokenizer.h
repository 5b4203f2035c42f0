#pragma once
// SQLite's interface for full-text tokenizers (FTS3 and FTS4), as its documentation of custom
// tokenizers gives it; Debian ships no header for it. A tokenizer module is registered on a
// connection through the SQL function fts3_tokenizer() with the module's address.
//
// SQLite fills in the `pModule` and `pTokenizer` members itself after xCreate and xOpen.

struct sqlite3_tokenizer_module;
struct sqlite3_tokenizer;
struct sqlite3_tokenizer_cursor;

struct sqlite3_tokenizer_module {
  // 0, or 1 when xLanguageid is present.
  int iVersion;
  int (*xCreate)(int argc, const char* const* argv, sqlite3_tokenizer** ppTokenizer);
  int (*xDestroy)(sqlite3_tokenizer* pTokenizer);
  int (*xOpen)(sqlite3_tokenizer* pTokenizer, const char* pInput, int nBytes,
               sqlite3_tokenizer_cursor** ppCursor);
  int (*xClose)(sqlite3_tokenizer_cursor* pCursor);
  // SQLITE_DONE when no token is left.
  int (*xNext)(sqlite3_tokenizer_cursor* pCursor, const char** ppToken, int* pnBytes, int* piStartOffset,
               int* piEndOffset, int* piPosition);
  int (*xLanguageid)(sqlite3_tokenizer_cursor* pCsr, int iLangid);
};

struct sqlite3_tokenizer {
  const sqlite3_tokenizer_module* pModule;
};

struct sqlite3_tokenizer_cursor {
  sqlite3_tokenizer* pTokenizer;
};
