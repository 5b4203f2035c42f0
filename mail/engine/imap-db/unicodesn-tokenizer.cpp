#include "mail/engine/imap-db/unicodesn-tokenizer.h"

#include <libstemmer.h>
#include <sqlite3.h>

#include <algorithm>
#include <array>
#include <cstdint>
#include <cstring>

#include "common/sqlite/fts3-tokenizer.h"
#include "mail/engine/imap-db/detail/fts3-tokenizer.h"
#include "mail/engine/imap-db/detail/unicodesn-tables.h"

namespace {

namespace Tables = Mirel::ImapDB::Unicodesn;

// The payload bits of a UTF-8 lead byte from 0xC0 on; bytes that cannot lead give none.
constexpr std::array<uint8_t, 64> LEAD_BITS = [] {
  std::array<uint8_t, 64> bits{};
  for (unsigned b = 0xC0; b <= 0xFF; ++b) {
    uint8_t v = 0;
    if (b < 0xE0)
      v = b & 0x1F;
    else if (b < 0xF0)
      v = b & 0x0F;
    else if (b < 0xF8)
      v = b & 0x07;
    else if (b < 0xFC)
      v = b & 0x03;
    else if (b < 0xFE)
      v = b & 0x01;
    bits[b - 0xC0] = v;
  }
  return bits;
}();

// Reads one character the way SQLite's own tokenizers do, so that offsets and tokens agree with
// theirs on any bytes: a lead byte takes every continuation byte that follows, however many, and
// what cannot be a character becomes U+FFFD.
uint32_t read_utf8(const unsigned char*& z, const unsigned char* end) {
  uint32_t c = *z++;
  if (c >= 0xC0) {
    c = LEAD_BITS[c - 0xC0];
    while (z != end && (*z & 0xC0) == 0x80) c = (c << 6) + (*z++ & 0x3F);
    if (c < 0x80 || (c & 0xFFFFF800) == 0xD800 || (c & 0xFFFFFFFE) == 0xFFFE) c = 0xFFFD;
  }
  return c;
}

// 1 to 4 bytes, as SQLite writes them: bits above 21 of an out-of-range value are lost, and a value
// with the top bit set (a long run of continuation bytes read it) is one byte.
char* write_utf8(char* out, uint32_t c) {
  if (static_cast<int32_t>(c) < 0x80) {
    *out++ = static_cast<char>(c & 0xFF);
  } else if (c < 0x800) {
    *out++ = static_cast<char>(0xC0 + ((c >> 6) & 0x1F));
    *out++ = static_cast<char>(0x80 + (c & 0x3F));
  } else if (c < 0x10000) {
    *out++ = static_cast<char>(0xE0 + ((c >> 12) & 0x0F));
    *out++ = static_cast<char>(0x80 + ((c >> 6) & 0x3F));
    *out++ = static_cast<char>(0x80 + (c & 0x3F));
  } else {
    *out++ = static_cast<char>(0xF0 + ((c >> 18) & 0x07));
    *out++ = static_cast<char>(0x80 + ((c >> 12) & 0x3F));
    *out++ = static_cast<char>(0x80 + ((c >> 6) & 0x3F));
    *out++ = static_cast<char>(0x80 + (c & 0x3F));
  }
  return out;
}

bool is_alnum(uint32_t c) {
  if (c < 128) return (Tables::ASCII_SEPARATORS[c >> 5] & (1u << (c & 31))) == 0;
  // Beyond 22 bits the run key below would overflow; such values are no separators.
  if (c >= (1u << 22)) return true;
  const uint32_t* runs = Tables::SEPARATOR_RUNS;
  const uint32_t* runs_end = runs + Tables::SEPARATOR_RUN_COUNT;
  const uint32_t* after = std::upper_bound(runs, runs_end, (c << 10) | 1023);
  if (after == runs) return true;
  uint32_t run = after[-1];
  return c >= (run >> 10) + (run & 1023);
}

bool is_diacritic(uint32_t c) {
  if (c < 0x300 || c > 0x331) return false;
  if (c < 0x320) return (0x08029FDFu >> (c - 0x300)) & 1;
  return (0x000361F8u >> (c - 0x320)) & 1;
}

uint32_t remove_diacritic(uint32_t c) {
  const uint16_t* runs = Tables::DIACRITIC_RUNS;
  const uint16_t* runs_end = runs + Tables::DIACRITIC_RUN_COUNT;
  const uint16_t* after =
      std::upper_bound(runs, runs_end, (c << 3) | 7, [](uint32_t key, uint16_t run) { return key < run; });
  if (after == runs) return c;
  uint32_t run = after[-1];
  if (c > (run >> 3) + (run & 7)) return c;
  return Tables::DIACRITIC_BASES[after - 1 - runs];
}

uint32_t fold(uint32_t c, bool remove_diacritics) {
  if (c < 128) return (c >= 'A' && c <= 'Z') ? c + 32 : c;
  if (c < 0x10000) {
    uint32_t folded = c;
    const Tables::FoldRun* runs = Tables::FOLD_RUNS;
    const Tables::FoldRun* runs_end = runs + Tables::FOLD_RUN_COUNT;
    const Tables::FoldRun* after = std::upper_bound(
        runs, runs_end, c, [](uint32_t key, const Tables::FoldRun& run) { return key < run.first; });
    if (after != runs) {
      const Tables::FoldRun& run = after[-1];
      if (c < uint32_t(run.first) + run.length && (!(run.flags & 1) || ((c ^ run.first) & 1) == 0))
        folded = (c + Tables::FOLD_OFFSETS[run.flags >> 1]) & 0xFFFF;
    }
    return remove_diacritics ? remove_diacritic(folded) : folded;
  }
  if (c >= 0x10400 && c <= 0x10427) return c + 40;
  return c;
}

// The languages a table may name, as libstemmer names their stemmers.
constexpr const char* STEMMERS[] = {"danish",   "dutch",     "english", "finnish",   "french",
                                    "german",   "hungarian", "italian", "norwegian", "portuguese",
                                    "romanian", "russian",   "spanish", "swedish",   "turkish"};

struct Tokenizer {
  sqlite3_tokenizer base;  // first, as SQLite sees it
  int remove_diacritics;
  int exception_count;
  uint32_t* exceptions;  // ascending; their class is the inverse of the table's
  const char* stemmer;   // one of STEMMERS, or none
};

struct Cursor {
  sqlite3_tokenizer_cursor base;  // first, as SQLite sees it
  const unsigned char* input;
  int length;
  int offset;
  int token_count;
  char* token;
  int capacity;
  sb_stemmer* stemmer;
};

bool tokenizer_is_alnum(const Tokenizer* t, uint32_t c) {
  bool alnum = is_alnum(c);
  if (t->exception_count > 0 && std::binary_search(t->exceptions, t->exceptions + t->exception_count, c))
    alnum = !alnum;
  return alnum;
}

// Makes the characters of `chars` whose class is not `alnum` (diacritics aside) exceptions.
int add_exceptions(Tokenizer* t, bool alnum, const char* chars) {
  const auto* begin = reinterpret_cast<const unsigned char*>(chars);
  const unsigned char* end = begin + std::strlen(chars);
  int count = 0;
  for (const unsigned char* z = begin; z < end;) {
    uint32_t c = read_utf8(z, end);
    if (is_alnum(c) != alnum && !is_diacritic(c)) ++count;
  }
  if (count == 0) return SQLITE_OK;
  auto* grown = static_cast<uint32_t*>(
      sqlite3_realloc64(t->exceptions, sizeof(uint32_t) * (uint64_t(t->exception_count) + count)));
  if (!grown) return SQLITE_NOMEM;
  t->exceptions = grown;
  for (const unsigned char* z = begin; z < end;) {
    uint32_t c = read_utf8(z, end);
    if (is_alnum(c) == alnum || is_diacritic(c)) continue;
    uint32_t* at = std::upper_bound(grown, grown + t->exception_count, c);
    std::memmove(at + 1, at, sizeof(uint32_t) * (grown + t->exception_count - at));
    *at = c;
    ++t->exception_count;
  }
  return SQLITE_OK;
}

int tokenizer_destroy(sqlite3_tokenizer* base) {
  auto* t = reinterpret_cast<Tokenizer*>(base);
  if (t) sqlite3_free(t->exceptions);
  sqlite3_free(t);
  return SQLITE_OK;
}

int set_stemmer(Tokenizer* t, const char* name) {
  for (const char* known : STEMMERS) {
    if (std::strcmp(name, known) != 0) continue;
    // A libstemmer built without the language fails the table now, not each text later.
    sb_stemmer* probe = sb_stemmer_new(known, "UTF_8");
    if (!probe) return SQLITE_ERROR;
    sb_stemmer_delete(probe);
    t->stemmer = known;
    return SQLITE_OK;
  }
  return SQLITE_ERROR;
}

int tokenizer_create(int argc, const char* const* argv, sqlite3_tokenizer** out) {
  *out = nullptr;
  auto* t = static_cast<Tokenizer*>(sqlite3_malloc64(sizeof(Tokenizer)));
  if (!t) return SQLITE_NOMEM;
  std::memset(t, 0, sizeof *t);
  t->remove_diacritics = 1;
  int rc = SQLITE_OK;
  for (int i = 0; rc == SQLITE_OK && i < argc; ++i) {
    const char* arg = argv[i];
    if (std::strcmp(arg, "remove_diacritics=1") == 0) {
      t->remove_diacritics = 1;
    } else if (std::strcmp(arg, "remove_diacritics=0") == 0) {
      t->remove_diacritics = 0;
    } else if (std::strncmp(arg, "tokenchars=", 11) == 0) {
      rc = add_exceptions(t, true, arg + 11);
    } else if (std::strncmp(arg, "separators=", 11) == 0) {
      rc = add_exceptions(t, false, arg + 11);
    } else if (std::strncmp(arg, "stemmer=", 8) == 0) {
      rc = set_stemmer(t, arg + 8);
    } else {
      rc = SQLITE_ERROR;
    }
  }
  if (rc != SQLITE_OK) {
    tokenizer_destroy(&t->base);
    return rc;
  }
  *out = &t->base;
  return SQLITE_OK;
}

int tokenizer_open(sqlite3_tokenizer* base, const char* input, int length, sqlite3_tokenizer_cursor** out) {
  *out = nullptr;
  auto* t = reinterpret_cast<Tokenizer*>(base);
  auto* cursor = static_cast<Cursor*>(sqlite3_malloc64(sizeof(Cursor)));
  if (!cursor) return SQLITE_NOMEM;
  std::memset(cursor, 0, sizeof *cursor);
  if (!input) {
    input = "";
    length = 0;
  } else if (length < 0) {
    length = static_cast<int>(std::strlen(input));
  }
  cursor->input = reinterpret_cast<const unsigned char*>(input);
  cursor->length = length;
  if (t->stemmer) {
    cursor->stemmer = sb_stemmer_new(t->stemmer, "UTF_8");
    if (!cursor->stemmer) {
      sqlite3_free(cursor);
      return SQLITE_NOMEM;
    }
  }
  *out = &cursor->base;
  return SQLITE_OK;
}

int tokenizer_close(sqlite3_tokenizer_cursor* base) {
  auto* cursor = reinterpret_cast<Cursor*>(base);
  sb_stemmer_delete(cursor->stemmer);
  sqlite3_free(cursor->token);
  sqlite3_free(cursor);
  return SQLITE_OK;
}

int tokenizer_next(sqlite3_tokenizer_cursor* base, const char** token, int* token_bytes, int* start, int* end,
                   int* position) {
  auto* cursor = reinterpret_cast<Cursor*>(base);
  auto* t = reinterpret_cast<const Tokenizer*>(cursor->base.pTokenizer);
  const unsigned char* input = cursor->input;
  const unsigned char* input_end = input + cursor->length;
  const unsigned char* z = input + cursor->offset;

  uint32_t c = 0;
  const unsigned char* token_start = nullptr;
  while (z < input_end) {
    const unsigned char* here = z;
    c = read_utf8(z, input_end);
    if (tokenizer_is_alnum(t, c)) {
      token_start = here;
      break;
    }
  }
  if (!token_start) {
    cursor->offset = cursor->length;
    return SQLITE_DONE;
  }

  // A combining diacritic inside a word belongs to it.
  int used = 0;
  const unsigned char* token_end;
  for (;;) {
    uint32_t folded = fold(c, t->remove_diacritics != 0);
    if (folded) {
      if (cursor->capacity - used < 4) {
        auto* grown = static_cast<char*>(sqlite3_realloc64(cursor->token, uint64_t(cursor->capacity) + 64));
        if (!grown) return SQLITE_NOMEM;
        cursor->token = grown;
        cursor->capacity += 64;
      }
      used = static_cast<int>(write_utf8(cursor->token + used, folded) - cursor->token);
    }
    token_end = z;
    if (z >= input_end) break;
    c = read_utf8(z, input_end);
    if (!tokenizer_is_alnum(t, c) && !is_diacritic(c)) break;
  }
  // The character that ended the word is consumed with it.
  cursor->offset = static_cast<int>(z - input);

  const char* out = cursor->token;
  int out_bytes = used;
  if (cursor->stemmer) {
    const sb_symbol* stemmed =
        sb_stemmer_stem(cursor->stemmer, reinterpret_cast<const sb_symbol*>(out ? out : ""), used);
    // A word the stemmer fails on stays as folded.
    if (stemmed) {
      out = reinterpret_cast<const char*>(stemmed);
      out_bytes = sb_stemmer_length(cursor->stemmer);
    }
  }
  *token = out ? out : "";
  *token_bytes = out_bytes;
  *start = static_cast<int>(token_start - input);
  *end = static_cast<int>(token_end - input);
  *position = cursor->token_count++;
  return SQLITE_OK;
}

const sqlite3_tokenizer_module MODULE = {
    0, tokenizer_create, tokenizer_destroy, tokenizer_open, tokenizer_close, tokenizer_next, nullptr};

}  // namespace

void sqlite3Fts3UnicodeSnTokenizer(const sqlite3_tokenizer_module** module) { *module = &MODULE; }

int sqlite3FtsUnicodeIsalnum(int c) { return is_alnum(static_cast<uint32_t>(c)); }
int sqlite3FtsUnicodeIsdiacritic(int c) { return is_diacritic(static_cast<uint32_t>(c)); }
int sqlite3FtsUnicodeFold(int c, int remove_diacritic) {
  return static_cast<int>(fold(static_cast<uint32_t>(c), remove_diacritic != 0));
}

int sqlite3_unicodesn_register_tokenizer(sqlite3* db) {
  static const sqlite3_tokenizer_module* const module = [] {
    const sqlite3_tokenizer_module* m = nullptr;
    sqlite3Fts3UnicodeSnTokenizer(&m);
    return m;
  }();
  return Halcyra::Sqlite::register_fts3_tokenizer(db, "unicodesn", module);
}
