// A new account store from nothing to the newest schema, beside the sqlite3 tool running the same
// upgrade scripts concatenated. Both are whole processes: this program in its --create mode opens a
// store as the account store does; the tool gets the scripts with what the store's open adds around
// them (connection pragmas, one transaction and user_version per version, the two table steps with
// SQLite's own tokenizers, the page size and vacuum after version 14).
//   mail-engine-store-creation-bench [--dir D] [--pairs N]
#include <gio/gio.h>
#include <giomm/init.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <iostream>
#include <string>

#include "common/awaiters.h"
#include "common/bench/bench.h"
#include "common/printf.h"
#include "mail/engine/api/simple-progress-monitor.h"
#include "mail/engine/imap-db/database.h"

namespace {

namespace Bench = Halcyra::Bench;
using Mirel::ImapDB::Database;

// This is all the timed child process does. It has to create the account folder itself, because
// the parent passes a path that does not exist yet; the peer's folder is made before its clock
// starts.
int create_store(const std::string& dir) {
  Gio::init();
  auto db = Database::create(Gio::File::create_for_path(dir), Gio::File::create_for_path(dir),
                             Mirel::SimpleProgressMonitor::create(Mirel::ProgressType::DB_UPGRADE),
                             Mirel::SimpleProgressMonitor::create(Mirel::ProgressType::DB_VACUUM),
                             "owner@example.com");
  Halcyra::run_until_complete(db->open_async(Mirel::Db::DatabaseFlags::CREATE_DIRECTORY |
                                             Mirel::Db::DatabaseFlags::CREATE_FILE |
                                             Mirel::Db::DatabaseFlags::CHECK_CORRUPTION));
  db->close();
  return 0;
}

// Returns the bundled upgrade script of one version, with the number padded to three digits (7
// gives version-007.sql). An empty result means there is no such resource, which peer_script()
// takes as the end of the list.
std::string script(int version) {
  std::string path = Halcyra::format("/io/orvane/halcyra-mail/sql/version-%03d.sql", version);
  GBytes* bytes = g_resources_lookup_data(path.c_str(), G_RESOURCE_LOOKUP_FLAGS_NONE, nullptr);
  if (!bytes) return {};
  gsize size = 0;
  const auto* data = static_cast<const char*>(g_bytes_get_data(bytes, &size));
  // The data pointer belongs to the GBytes, so the text is copied out before the reference is
  // dropped.
  std::string text(data, size);
  g_bytes_unref(bytes);
  return text;
}

std::string peer_script() {
  std::string sql =
      "PRAGMA busy_timeout=60000;\nPRAGMA foreign_keys=true;\nPRAGMA recursive_triggers=true;\n"
      "PRAGMA synchronous=normal;\n";
  // Versions are tried upwards from 1 until one is missing, so a new script is picked up without a
  // change here, but a gap in the numbering would end the list early.
  for (int version = 1;; ++version) {
    std::string text = script(version);
    if (text.empty()) break;
    sql += "BEGIN EXCLUSIVE;\n" + text;
    if (version == 11)
      sql +=
          "CREATE VIRTUAL TABLE MessageSearchTable USING fts4(body, attachment, subject, from_field, "
          "receivers, "
          "cc, bcc, tokenize=porter, prefix=\"2,4,6,8,10\");\n";
    if (version == 23) sql += "CREATE VIRTUAL TABLE TokenizerTable USING fts3tokenize(porter);\n";
    // user_version is set inside the transaction, so the number and the schema change of that
    // version are committed together.
    sql += Halcyra::format("PRAGMA user_version=%d;\nCOMMIT;\n", version);
    // SQLite applies a new page size to an existing database when it is vacuumed, and VACUUM
    // cannot run inside a transaction, so both follow the COMMIT.
    if (version == 14) sql += "PRAGMA page_size=4096;\nVACUUM;\n";
  }
  return sql;
}

}  // namespace

int main(int argc, char** argv) {
  // The child mode is handled first, so the copy of this program started by the benchmark never
  // reaches the set-up and clean-up below.
  if (argc == 3 && !std::strcmp(argv[1], "--create")) return create_store(argv[2]);
  Gio::init();
  std::string dir = std::filesystem::temp_directory_path() / "store-creation-bench";
  int pairs = 15;
  for (int i = 1; i + 1 < argc; i += 2) {
    if (!std::strcmp(argv[i], "--dir"))
      dir = argv[i + 1];
    else if (!std::strcmp(argv[i], "--pairs"))
      pairs = std::atoi(argv[i + 1]);
  }
  // The folder is emptied here and removed at the end, so dir must name one that holds nothing
  // else.
  std::filesystem::remove_all(dir);
  std::filesystem::create_directories(dir);
  const std::string script_path = dir + "/all-versions.sql";
  {
    // The inner scope closes the stream, so the whole script is on disk before sqlite3 reads it.
    std::ofstream out(script_path);
    out << peer_script();
  }
  char self[4096];
  // readlink() adds no terminator; asking for one byte less than the buffer leaves room for the
  // NUL set below.
  ssize_t n = readlink("/proc/self/exe", self, sizeof self - 1);
  if (n <= 0) return 1;
  self[n] = '\0';

  int round = 0;
  auto ours = [&] {
    std::string account = dir + "/ours" + std::to_string(round);
    double s = Bench::time_process({self, "--create", account});
    std::filesystem::remove_all(account);
    return s;
  };
  // Only this side advances the round number. The "ours" and "peer" prefixes keep the two folders
  // apart, and both sides remove theirs after the time is taken.
  auto peer = [&] {
    std::string account = dir + "/peer" + std::to_string(round++);
    std::filesystem::create_directories(account);
    Bench::ProcessOptions options;
    options.stdin_path = script_path;
    // With -bail the tool stops at the first failing statement instead of running the remaining
    // versions.
    double s = Bench::time_process({"sqlite3", "-bail", account + "/mirel.db"}, options);
    std::filesystem::remove_all(account);
    return s;
  };
  auto pair = Bench::interleave(pairs, ours, peer);
  char note[160];
  // Below 1 means this store is quicker: medians of 0.30 s and 0.20 s would print 1.50.
  std::snprintf(note, sizeof note, "ratio ours/peer %.2f (medians), files in %s",
                pair.ours.median / pair.peer.median, dir.c_str());
  Bench::report({"new store to schema version 24", "empty account folder", "whole-process", pair.ours,
                 "sqlite3 CLI, same scripts", pair.peer, note});
  std::filesystem::remove_all(dir);
  return 0;
}
