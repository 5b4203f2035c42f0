#include <glib.h>
#include <gtest/gtest.h>

#include <random>
#include <string>
#include <vector>

#include "mail/engine/imap-db/tests/tokenizer-test-support.h"
#include "mail/engine/imap-db/unicodesn-tokenizer.h"

namespace Mirel::ImapDB {
namespace {

using TokenizerTest::Token;
using TokenizerTest::Tokenizers;

std::string utf8(uint32_t c) {
  char buffer[8];
  int n = g_unichar_to_utf8(c, buffer);
  return std::string(buffer, n);
}

std::vector<std::string> texts(const std::vector<Token>& tokens) {
  std::vector<std::string> out;
  for (const auto& t : tokens) out.push_back(t.text);
  return out;
}

// SQLite's unicode61 is of the same Unicode generation, so every code point must split and fold the
// same way between two letters. One case per slice of the code space, so the slices run in parallel.
class EveryCodePoint : public ::testing::TestWithParam<std::pair<uint32_t, uint32_t>> {};

TEST_P(EveryCodePoint, SplitsAndFoldsAsUnicode61) {
  Tokenizers tokenizers;
  auto [from, to] = GetParam();
  int mismatches = 0;
  for (uint32_t c = from; c < to && mismatches < 20; ++c) {
    if (c >= 0xD800 && c <= 0xDFFF) continue;
    std::string text = "a" + utf8(c) + "a";
    for (const char* flag : {"1", "0"}) {
      auto ours = tokenizers.tokens(std::string("unicodesn, remove_diacritics=") + flag, text);
      auto theirs = tokenizers.tokens(std::string("unicode61, remove_diacritics=") + flag, text);
      if (ours != theirs) {
        ++mismatches;
        ADD_FAILURE() << "U+" << std::hex << c << " remove_diacritics=" << flag << ": "
                      << ::testing::PrintToString(ours) << " vs " << ::testing::PrintToString(theirs);
      }
    }
  }
}

INSTANTIATE_TEST_SUITE_P(Slices, EveryCodePoint,
                         ::testing::Values(std::pair{0x0u, 0x3000u}, std::pair{0x3000u, 0xA000u},
                                           std::pair{0xA000u, 0x10000u}, std::pair{0x10000u, 0x20000u},
                                           std::pair{0x20000u, 0x30000u}, std::pair{0x30000u, 0x60000u},
                                           std::pair{0x60000u, 0xA0000u}, std::pair{0xA0000u, 0xE0000u},
                                           std::pair{0xE0000u, 0x110000u}));

// Arbitrary bytes, broken UTF-8 above all, give the same tokens and offsets as unicode61 under the
// arguments both take.
TEST(UnicodesnTokenizer, ArbitraryBytesSplitAsUnicode61) {
  Tokenizers tokenizers;
  std::mt19937 random(2026);
  // Bytes that make UTF-8 go wrong in every way: stray continuations, leads without them, overlong
  // and out-of-range forms, surrogates and U+FFFE encoded.
  const std::vector<std::string> pieces{"a",
                                        "Z",
                                        "9",
                                        " ",
                                        "_",
                                        "\x80",
                                        "\xBF",
                                        "\xC0",
                                        "\xC1\x81",
                                        "\xC3\xA9",
                                        "\xCC\x81",
                                        "\xE0\x80\x80",
                                        "\xED\xA0\x80",
                                        "\xEF\xBF\xBE",
                                        "\xF0\x90\x90\x80",
                                        "\xF4\x90\x80\x80",
                                        "\xF8\x88\x80\x80\x80",
                                        "\xFE",
                                        "\xFF",
                                        "\xE2\x80",
                                        "\xC9\x80\x80\x80\x80\x80\x80\x80",
                                        "\xD0\x96",
                                        "\xE1\xBA\x9E"};
  const std::vector<std::pair<std::string, std::string>> specs{
      {"unicodesn", "unicode61"},
      {"unicodesn, remove_diacritics=0", "unicode61, remove_diacritics=0"},
      {"unicodesn, tokenchars=_\xC3\xA9-", "unicode61, tokenchars=_\xC3\xA9-"},
      {"unicodesn, separators=ax\xCC\x81", "unicode61, separators=ax\xCC\x81"},
  };
  for (int round = 0; round < 3000; ++round) {
    std::string text;
    int length = random() % 24;
    for (int i = 0; i < length; ++i) {
      if (random() % 4 == 0)
        text += static_cast<char>(random() % 256);
      else
        text += pieces[random() % pieces.size()];
    }
    for (const auto& [ours, theirs] : specs)
      ASSERT_EQ(tokenizers.tokens(ours, text), tokenizers.tokens(theirs, text))
          << ours << " on " << ::testing::PrintToString(text);
  }
}

struct SplitCase {
  const char* spec;
  std::string text;
  std::vector<Token> tokens;
};

TEST(UnicodesnTokenizer, SplitsFoldsAndKeepsOffsets) {
  const std::vector<SplitCase> cases{
      {"unicodesn", "Hello, World!", {{"hello", 0, 5, 0}, {"world", 7, 12, 1}}},
      {"unicodesn", "Caf\xC3\xA9", {{"cafe", 0, 5, 0}}},
      {"unicodesn, remove_diacritics=0", "Caf\xC3\xA9", {{"caf\xC3\xA9", 0, 5, 0}}},
      // A combining acute accent never splits a word; it goes with diacritic removal.
      {"unicodesn", "e\xCC\x81", {{"e", 0, 3, 0}}},
      {"unicodesn, remove_diacritics=0", "e\xCC\x81", {{"e\xCC\x81", 0, 3, 0}}},
      {"unicodesn", "foo_bar", {{"foo", 0, 3, 0}, {"bar", 4, 7, 1}}},
      {"unicodesn, tokenchars=_", "foo_bar", {{"foo_bar", 0, 7, 0}}},
      {"unicodesn, separators=x", "taxi", {{"ta", 0, 2, 0}, {"i", 3, 4, 1}}},
      // Capitals outside ASCII fold before their diacritic goes.
      {"unicodesn", "\xC3\x89", {{"e", 0, 2, 0}}},
      {"unicodesn", "", {}},
      {"unicodesn", " ,.;!? \t\n", {}},
      // Later arguments override earlier ones.
      {"unicodesn, remove_diacritics=0, remove_diacritics=1", "\xC3\xA9t\xC3\xA9", {{"ete", 0, 5, 0}}},
      {"unicodesn, stemmer=german, stemmer=english", "running", {{"run", 0, 7, 0}}},
  };
  Tokenizers tokenizers;
  for (const auto& c : cases)
    EXPECT_EQ(tokenizers.tokens(c.spec, c.text), c.tokens) << c.spec << " on " << c.text;
}

TEST(UnicodesnTokenizer, StemsWithTheNamedLanguage) {
  Tokenizers tokenizers;
  EXPECT_EQ(texts(tokenizers.tokens("unicodesn, stemmer=english", "Running quickly")),
            (std::vector<std::string>{"run", "quick"}));
  EXPECT_EQ(texts(tokenizers.tokens("unicodesn, stemmer=german", "H\xC3\xA4user")),
            std::vector<std::string>{"haus"});
  EXPECT_EQ(texts(tokenizers.tokens("unicodesn, stemmer=portuguese", "corredores")),
            std::vector<std::string>{"corredor"});
  // Stems keep the offsets of the words they came from.
  auto stemmed = tokenizers.tokens("unicodesn, stemmer=english", "Running quickly");
  EXPECT_EQ(stemmed[1], (Token{"quick", 8, 15, 1}));
  // Every language the tokenizer offers exists in libstemmer.
  for (const char* language :
       {"danish", "dutch", "english", "finnish", "french", "german", "hungarian", "italian", "norwegian",
        "portuguese", "romanian", "russian", "spanish", "swedish", "turkish"})
    EXPECT_EQ(tokenizers.create_error(std::string("unicodesn, stemmer=") + language), "") << language;
}

TEST(UnicodesnTokenizer, UnknownArgumentsFailTheTable) {
  Tokenizers tokenizers;
  for (const char* spec : {"unicodesn, stemmer=latin", "unicodesn, stemmer=English",
                           "unicodesn, stemmer=", "unicodesn, stemmer=porter", "unicodesn, tokenize",
                           "unicodesn, remove_diacritics=2", "unicodesn, stemmer=english, bogus"})
    EXPECT_NE(tokenizers.create_error(spec), "") << spec;
}

// The full-text table of the store used the stemming tokenizer before: stored words and queries meet
// in their stems.
TEST(UnicodesnTokenizer, FullTextTableMatchesStems) {
  Tokenizers tokenizers;
  sqlite3* db = tokenizers.handle();
  ASSERT_EQ(sqlite3_exec(db,
                         "CREATE VIRTUAL TABLE s USING fts4(body, tokenize=unicodesn \"stemmer=english\");"
                         "INSERT INTO s (docid, body) VALUES (7, 'Running quickly through Caf\xC3\xA9s');",
                         nullptr, nullptr, nullptr),
            SQLITE_OK)
      << sqlite3_errmsg(db);
  for (const char* query : {"run", "runs", "quick", "cafe"}) {
    sqlite3_stmt* statement = nullptr;
    sqlite3_prepare_v2(db, "SELECT docid FROM s WHERE s MATCH ?", -1, &statement, nullptr);
    sqlite3_bind_text(statement, 1, query, -1, SQLITE_STATIC);
    ASSERT_EQ(sqlite3_step(statement), SQLITE_ROW) << query;
    EXPECT_EQ(sqlite3_column_int(statement, 0), 7);
    sqlite3_finalize(statement);
  }
}

TEST(UnicodesnTokenizer, CharacterFunctions) {
  EXPECT_TRUE(sqlite3FtsUnicodeIsalnum('a'));
  EXPECT_FALSE(sqlite3FtsUnicodeIsalnum('_'));
  EXPECT_FALSE(sqlite3FtsUnicodeIsalnum(0x2014));  // em dash
  EXPECT_TRUE(sqlite3FtsUnicodeIsalnum(0x4E2D));
  EXPECT_TRUE(sqlite3FtsUnicodeIsalnum(0x500000));
  int diacritics = 0;
  for (int c = 0; c < 0x400; ++c) diacritics += sqlite3FtsUnicodeIsdiacritic(c);
  EXPECT_EQ(diacritics, 25);
  EXPECT_TRUE(sqlite3FtsUnicodeIsdiacritic(0x301));
  EXPECT_FALSE(sqlite3FtsUnicodeIsdiacritic(0x305));
  EXPECT_EQ(sqlite3FtsUnicodeFold('Q', 1), 'q');
  EXPECT_EQ(sqlite3FtsUnicodeFold(0xC9, 0), 0xE9);
  EXPECT_EQ(sqlite3FtsUnicodeFold(0xC9, 1), 'e');
  EXPECT_EQ(sqlite3FtsUnicodeFold(0x3C2, 0), 0x3C3);  // final sigma
  EXPECT_EQ(sqlite3FtsUnicodeFold(0x17F, 0), 's');    // long s
  EXPECT_EQ(sqlite3FtsUnicodeFold(0x130, 0), 0x130);
  EXPECT_EQ(sqlite3FtsUnicodeFold(0x10400, 0), 0x10428);
  EXPECT_EQ(sqlite3FtsUnicodeFold(0x301, 1), 0);
}

}  // namespace
}  // namespace Mirel::ImapDB
