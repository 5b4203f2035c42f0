#pragma once
// The "unicodesn" full-text tokenizer of the account database: splits UTF-8 text into words by
// Unicode character classes, case-folds them, by default strips diacritics, and can stem each word
// with one of libstemmer's Snowball stemmers. Written against SQLite's tokenizer-module interface
// (version 0) and registered on every connection of the database.
//
// Arguments of a table that uses it, applied in order: "remove_diacritics=1" (the default) or "=0",
// "tokenchars=<chars>" and "separators=<chars>" (exceptions to the character classes, accumulating),
// "stemmer=<language>" with one of danish, dutch, english, finnish, french, german, hungarian,
// italian, norwegian, portuguese, romanian, russian, spanish, swedish or turkish. Anything else fails
// the table's creation.
struct sqlite3;
struct sqlite3_tokenizer_module;

// Registers the tokenizer as "unicodesn" on `db` (through the suite's SQLite core, which binds the
// module's address, so it works also with fts3_tokenizer()'s two-argument form off for SQL text);
// SQLite's result code.
int sqlite3_unicodesn_register_tokenizer(sqlite3* db);

// Stores the address of the module record into `module`.
void sqlite3Fts3UnicodeSnTokenizer(const sqlite3_tokenizer_module** module);

// The character classes: whether `c` is a token character, whether it is one of the combining
// diacritics that never split a word, and its case folding (with diacritic removal when
// `remove_diacritic` is set; 0 means the character is dropped).
int sqlite3FtsUnicodeIsalnum(int c);
int sqlite3FtsUnicodeIsdiacritic(int c);
int sqlite3FtsUnicodeFold(int c, int remove_diacritic);
