// Full-text indexing throughput of the "unicodesn" tokenizer beside SQLite's unicode61: the same
// message bodies inserted into an FTS4 table of each, in one transaction of an in-memory database,
// so the figures differ only by the tokenizer.
//   mail-engine-unicodesn-bench [--maildir DIR] [--messages N] [--pairs N]
// Without --maildir it makes N bodies of its own (mail-like text, some of it outside ASCII);
// with it, it takes the bodies of the message files under DIR that carry no attachment.
#include <sqlite3.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <iostream>
#include <random>
#include <sstream>
#include <string>
#include <vector>

#include "common/bench/bench.h"
#include "mail/engine/imap-db/unicodesn-tokenizer.h"

namespace {

namespace Bench = Halcyra::Bench;

std::vector<std::string> generated_bodies(int count) {
  static const char* const words[] = {
      "the",      "meeting", "project", "review",   "tomorrow", "thanks",      "please",
      "attached", "running", "quickly", "schedule", "updated",  "version",     "release",
      "budget",   "Zürich",  "Müller",  "café",     "naïve",    "résumé",      "Ελλάδα",
      "Москва",   "東京",    "données", "señor",    "Straße",   "coöperation", "internationalization",
      "ok",       "I",       "we",      "be"};
  static const char* const punctuation[] = {" ",  " ",      " ",   " ",  ", ", ". ",
                                            "\n", "\n\n> ", " - ", "? ", ": "};
  std::mt19937 random(1);
  std::vector<std::string> bodies;
  for (int i = 0; i < count; ++i) {
    std::string body;
    size_t size = 1000 + random() % 7000;
    while (body.size() < size) {
      body += words[random() % (sizeof words / sizeof *words)];
      body += punctuation[random() % (sizeof punctuation / sizeof *punctuation)];
      if (random() % 40 == 0) body += std::to_string(random() % 100000) + " ";
    }
    bodies.push_back(std::move(body));
  }
  return bodies;
}

constexpr size_t MAX_BODY = 64 * 1024;

std::vector<std::string> maildir_bodies(const std::string& dir) {
  std::vector<std::string> bodies;
  for (const auto& entry : std::filesystem::recursive_directory_iterator(dir)) {
    if (!entry.is_regular_file()) continue;
    std::string parent = entry.path().parent_path().filename();
    if (parent != "cur" && parent != "new") continue;
    std::ifstream in(entry.path(), std::ios::binary);
    std::stringstream text;
    text << in.rdbuf();
    std::string message = text.str();
    size_t split = message.find("\r\n\r\n");
    size_t skip = 4;
    if (split == std::string::npos) {
      split = message.find("\n\n");
      skip = 2;
    }
    // Messages with attachments (a twentieth of the corpus) carry megabytes of base64, which
    // measures the index's term table more than the tokenizer; they stay out.
    if (split != std::string::npos && message.size() - split <= MAX_BODY)
      bodies.push_back(message.substr(split + skip));
  }
  return bodies;
}

void exec(sqlite3* db, const std::string& sql) {
  char* error = nullptr;
  if (sqlite3_exec(db, sql.c_str(), nullptr, nullptr, &error) != SQLITE_OK) {
    std::cerr << sql << ": " << (error ? error : "error") << "\n";
    std::exit(1);
  }
}

// Seconds to insert every body into a new FTS4 table of `tokenizer`.
double index_bodies(const std::vector<std::string>& bodies, const std::string& tokenizer) {
  sqlite3* db = nullptr;
  sqlite3_open(":memory:", &db);
  sqlite3_unicodesn_register_tokenizer(db);
  exec(db, "CREATE VIRTUAL TABLE t USING fts4(body, tokenize=" + tokenizer + ")");
  sqlite3_stmt* insert = nullptr;
  sqlite3_prepare_v2(db, "INSERT INTO t (docid, body) VALUES (?, ?)", -1, &insert, nullptr);
  double seconds = Bench::time_call([&] {
    exec(db, "BEGIN");
    for (size_t i = 0; i < bodies.size(); ++i) {
      sqlite3_bind_int64(insert, 1, static_cast<sqlite3_int64>(i + 1));
      sqlite3_bind_text(insert, 2, bodies[i].data(), static_cast<int>(bodies[i].size()), SQLITE_STATIC);
      if (sqlite3_step(insert) != SQLITE_DONE) {
        std::cerr << "insert: " << sqlite3_errmsg(db) << "\n";
        std::exit(1);
      }
      sqlite3_reset(insert);
    }
    exec(db, "COMMIT");
  });
  sqlite3_finalize(insert);
  sqlite3_close(db);
  return seconds;
}

}  // namespace

int main(int argc, char** argv) {
  std::string maildir;
  int messages = 4000;
  int pairs = 7;
  for (int i = 1; i + 1 < argc; i += 2) {
    if (!std::strcmp(argv[i], "--maildir"))
      maildir = argv[i + 1];
    else if (!std::strcmp(argv[i], "--messages"))
      messages = std::atoi(argv[i + 1]);
    else if (!std::strcmp(argv[i], "--pairs"))
      pairs = std::atoi(argv[i + 1]);
  }
  auto bodies = maildir.empty() ? generated_bodies(messages) : maildir_bodies(maildir);
  double bytes = 0;
  for (const auto& body : bodies) bytes += static_cast<double>(body.size());
  std::string input = std::to_string(bodies.size()) + " bodies, " + std::to_string(int(bytes / 1e6)) +
                      " MB, " + (maildir.empty() ? "generated" : "Maildir " + maildir);

  for (const char* ours : {"unicodesn", "unicodesn \"stemmer=english\""}) {
    auto pair = Bench::interleave(
        pairs, [&] { return index_bodies(bodies, ours); }, [&] { return index_bodies(bodies, "unicode61"); });
    char note[200];
    std::snprintf(note, sizeof note, "ours %.1f MB/s, unicode61 %.1f MB/s (medians), ratio %.2f",
                  bytes / 1e6 / pair.ours.median, bytes / 1e6 / pair.peer.median,
                  pair.peer.median / pair.ours.median);
    Bench::report({std::string("FTS4 insert, tokenize=") + ours, input, "in-process", pair.ours, "unicode61",
                   pair.peer, note});
  }
  return 0;
}
