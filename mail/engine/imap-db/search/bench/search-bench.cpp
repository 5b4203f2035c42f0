// The local store's full-text index on a Maildir corpus (mailgen's), beside notmuch on the same files:
// (1) filling the index of every stored message, whole processes, against "notmuch new", with both
// index sizes; (2) the first page of 50 hits of six kinds of query, whole processes (the store opened,
// searched and closed) interleaved with "notmuch search --output=messages --limit=50" (ids only, as
// ours answers), with ours in process and each side's start alone (a query that matches nothing) in
// the note.
//   mail-engine-search-bench [--corpus DIR | --messages N] [--dir PARENT] [--pairs N] [--runs N]
// It works in a new folder inside PARENT (the temporary folder by default), removed at its end.
// Without a corpus (nor HALCYRA_BENCH_CORPUS) it fills the index of N built-in messages in one folder,
// then fails: their words are not the queries' (tools/bench hands it mailgen's corpus).
// Internal modes: --load CORPUS DB_DIR (store every message, then empty the index), --populate DB_DIR,
// --search DB_DIR QUERY (prints the hits of the first page of 50).
#include <gio/gio.h>
#include <giomm/init.h>
#include <glibmm/fileutils.h>
#include <glibmm/miscutils.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <iostream>
#include <map>
#include <stdexcept>
#include <string>
#include <vector>

#include "common/awaiters.h"
#include "common/bench/bench.h"
#include "common/printf.h"
#include "mail/engine/api/account-information.h"
#include "mail/engine/api/credentials.h"
#include "mail/engine/api/email.h"
#include "mail/engine/db/result.h"
#include "mail/engine/imap-db/account.h"
#include "mail/engine/imap-db/database.h"
#include "mail/engine/imap-db/search/search-store.h"
#include "mail/engine/imap/api/imap-email-flags.h"
#include "mail/engine/imap/api/imap-email-properties.h"
#include "mail/engine/imap/api/imap-folder-properties.h"
#include "mail/engine/imap/api/imap-folder-root.h"
#include "mail/engine/imap/api/imap-folder.h"
#include "mail/engine/imap/message/imap-db-email-identifier.h"
#include "mail/engine/imap/message/internal-date.h"
#include "mail/engine/imap/message/message-flags.h"
#include "mail/engine/imap/message/uid.h"
#include "mail/engine/imap/transport/bench/bench-corpus.h"
#include "mail/engine/memory/string-buffer.h"
#include "mail/engine/rfc822/rfc822-message.h"
#include "mail/engine/rfc822/rfc822.h"

namespace {

namespace Bench = Halcyra::Bench;
namespace fs = std::filesystem;
using namespace Mirel;

constexpr const char* OWNER = "owner@example.com";

class Store : public ImapDB::SearchStore {
 public:
  explicit Store(std::shared_ptr<ImapDB::Account> account) : account_(std::move(account)) {}
  std::shared_ptr<ImapDB::Database> get_search_db() const override { return account_->get_db(); }
  std::string get_search_label() const override { return account_->to_string(); }
  std::string get_search_account_email() const override { return OWNER; }
  std::shared_ptr<IntervalProgressMonitor> get_search_index_monitor() const override { return nullptr; }

 private:
  std::shared_ptr<ImapDB::Account> account_;
};

// A path of the local file system as the local VFS's file: the default VFS, which a command-line
// search never needs, would first load GIO's extension modules (D-Bus and settings back-ends).
Glib::RefPtr<Gio::File> local_file(const std::string& path) {
  return Glib::wrap(g_vfs_get_file_for_path(g_vfs_get_local(), path.c_str()));
}

std::shared_ptr<ImapDB::Account> open_account(const std::string& dir) {
  auto info = AccountInformation::create();
  info->set_email(std::string(OWNER));
  auto account = ImapDB::Account::create(info);
  Halcyra::run_until_complete(account->open_async(local_file(dir), local_file(dir + "/schema")));
  return account;
}

std::shared_ptr<FolderPath> path_of(const std::string& mailbox) {
  auto slash = mailbox.find('/');
  std::shared_ptr<FolderPath> p = Imap::FolderRoot::create(mailbox.substr(0, slash), std::string("/"));
  if (slash != std::string::npos) p = p->get_child(mailbox.substr(slash + 1));
  return p;
}

// Maildir++ folders of the corpus and the mailbox each stands for.
std::vector<std::pair<std::string, std::string>> maildirs(const std::string& corpus) {
  std::vector<std::pair<std::string, std::string>> out = {{corpus, "INBOX"}};
  for (const auto& entry : fs::directory_iterator(corpus)) {
    std::string name = entry.path().filename();
    if (entry.is_directory() && name.size() > 1 && name[0] == '.' && name != ".notmuch") {
      std::string mailbox = name.substr(1);
      std::replace(mailbox.begin(), mailbox.end(), '.', '/');
      out.emplace_back(entry.path(), mailbox);
    }
  }
  return out;
}

int load(const std::string& corpus, const std::string& dir) {
  auto account = open_account(dir);
  int total = 0;
  for (const auto& [maildir, mailbox] : maildirs(corpus)) {
    auto path = path_of(mailbox);
    auto props = Imap::FolderProperties::create(0, 0, 0, nullptr, nullptr, nullptr);
    Halcyra::run_until_complete(
        account->clone_folder_async(std::make_shared<Imap::Folder>(path, nullptr, props, nullptr)));
    auto folder = Halcyra::run_until_complete(account->fetch_folder_async(path));
    folder->set_chunk_pause_ms(0);
    std::vector<std::string> files;
    for (const char* sub : {"cur", "new"})
      if (fs::exists(maildir + "/" + sub))
        for (const auto& f : fs::directory_iterator(maildir + "/" + sub)) files.push_back(f.path());
    std::sort(files.begin(), files.end());
    std::vector<std::shared_ptr<Email>> emails;
    int64_t uid = 0;
    for (const auto& file : files) {
      std::string raw = Glib::file_get_contents(file);
      auto message = RFC822::Message::create_from_buffer(Memory::StringBuffer::create(raw));
      auto email = Mirel::Email::create_from_message(
          *message, ImapDB::EmailIdentifier::create_no_message_id(Imap::UID::create(++uid)));
      email->set_flags(Imap::EmailFlags::create(Imap::MessageFlags::create()));
      auto date = message->get_date() ? message->get_date()->get_value() : Glib::DateTime::create_now_utc();
      email->set_email_properties(Imap::EmailProperties::create(
          Imap::InternalDate::create_from_date_time(date), RFC822::Size::create(int64_t(raw.size()))));
      emails.push_back(email);
    }
    total += int(emails.size());
    Halcyra::run_until_complete(folder->create_or_merge_email_async(emails));
  }
  // The index rows the store staged are written first, so the index is empty for the fill.
  Halcyra::run_until_complete(account->get_db()->flush_search_index_async());
  account->get_db()->exec("DELETE FROM MessageSearchTable");
  account->get_db()->exec("VACUUM");
  Halcyra::run_until_complete(account->close_async());
  std::fprintf(stderr, "stored %d messages\n", total);
  return 0;
}

int populate(const std::string& dir) {
  auto account = open_account(dir);
  Store store(account);
  Halcyra::run_until_complete(store.populate_search_table_async());
  Halcyra::run_until_complete(account->close_async());
  return 0;
}

size_t first_page(Store& store, const std::string& text) {
  auto query = store.open_search(text, SearchQueryStrategy::CONSERVATIVE);
  auto found = Halcyra::run_until_complete(store.search_async(query, 50, 0, std::nullopt, std::nullopt));
  return found ? found->size() : 0;
}

int search(const std::string& dir, const std::string& text) {
  auto account = open_account(dir);
  Store store(account);
  std::printf("%zu\n", first_page(store, text));
  Halcyra::run_until_complete(account->close_async());
  return 0;
}

int64_t used_bytes(const std::string& dir) {
  auto account = open_account(dir);
  auto db = account->get_db();
  auto pages = db->query("PRAGMA page_count")->int64_at(0);
  auto free_pages = db->query("PRAGMA freelist_count")->int64_at(0);
  auto page_size = db->query("PRAGMA page_size")->int64_at(0);
  Halcyra::run_until_complete(account->close_async());
  return (pages - free_pages) * page_size;
}

int64_t tree_bytes(const std::string& dir) {
  int64_t total = 0;
  for (const auto& f : fs::recursive_directory_iterator(dir))
    if (f.is_regular_file()) total += int64_t(f.file_size());
  return total;
}

double percentile(std::vector<double> samples, double p) {
  std::sort(samples.begin(), samples.end());
  size_t at = std::min(samples.size() - 1, size_t(p * double(samples.size() - 1) + 0.5));
  return samples[at];
}

}  // namespace

int main(int argc, char** argv) {
  Gio::init();
  RFC822::init();
  std::vector<std::string> args(argv + 1, argv + argc);
  if (args.size() == 3 && args[0] == "--load") return load(args[1], args[2]);
  if (args.size() == 2 && args[0] == "--populate") return populate(args[1]);
  if (args.size() == 3 && args[0] == "--search") return search(args[1], args[2]);

  std::string corpus, parent = Glib::get_tmp_dir();
  int pairs = 5, runs = 50, messages = 10000;
  for (size_t i = 0; i + 1 < args.size(); i += 2) {
    if (args[i] == "--corpus") corpus = args[i + 1];
    if (args[i] == "--dir") parent = args[i + 1];
    if (args[i] == "--pairs") pairs = std::atoi(args[i + 1].c_str());
    if (args[i] == "--runs") runs = std::atoi(args[i + 1].c_str());
    if (args[i] == "--messages") messages = std::atoi(args[i + 1].c_str());
  }
  corpus = Imap::Bench::corpus_dir(corpus);
  const std::string self = fs::canonical("/proc/self/exe");
  // A folder of its own, gone at the end: two runs at once never meet, and the stores and copies of
  // the corpus (more than a gigabyte) are not left behind.
  fs::create_directories(parent);
  std::string work = parent + "/mail-engine-search-bench-XXXXXX";
  if (!g_mkdtemp(work.data())) {
    std::cerr << "mail-engine-search-bench: cannot make a folder in " << parent << "\n";
    return 1;
  }
  struct Remove {
    std::string dir;
    ~Remove() {
      std::error_code ignored;
      fs::remove_all(dir, ignored);
    }
  } remove{work};
  return Bench::run_guarded("mail-engine-search-bench", [&] {
    const std::string kind = corpus.empty() ? "generated corpus" : "Maildir corpus";
    if (corpus.empty()) {
      corpus = work + "/generated";
      Imap::Bench::write_maildir(corpus, messages);
    }
    const std::string loaded = work + "/loaded", ours = work + "/ours", maildir = work + "/maildir";
    fs::create_directories(loaded);
    Bench::time_process({self, "--load", corpus, loaded});
    fs::copy(corpus, maildir, fs::copy_options::recursive);
    const std::string config = work + "/notmuch-config";
    Glib::file_set_contents(config, "[database]\npath=" + maildir +
                                        "\n[user]\nname=Owner\nprimary_email=" + OWNER +
                                        "\n[new]\ntags=unread;inbox;\n[maildir]\nsynchronize_flags=true\n");
    Bench::ProcessOptions notmuch;
    notmuch.env = {"NOTMUCH_CONFIG=" + config};

    // (1) Filling the index, each run on a fresh copy.
    const int64_t before = used_bytes(loaded);
    auto pair = Bench::interleave(
        pairs,
        [&] {
          fs::remove_all(ours);
          fs::copy(loaded, ours, fs::copy_options::recursive);
          return Bench::time_process({self, "--populate", ours});
        },
        [&] {
          fs::remove_all(maildir + "/.notmuch");
          return Bench::time_process({"notmuch", "new", "--quiet"}, notmuch);
        });
    const int64_t index_bytes = used_bytes(ours) - before;
    const int64_t notmuch_bytes = tree_bytes(maildir + "/.notmuch");
    Bench::report({"fill the full-text index", kind + " (" + corpus + ")", "whole-process", pair.ours,
                   "notmuch new", pair.peer,
                   Halcyra::format("index %.1f MB, notmuch's database %.1f MB", double(index_bytes) / 1e6,
                                   double(notmuch_bytes) / 1e6)});

    // (2) First page of 50 hits, newest first.
    const std::vector<std::pair<std::string, std::pair<std::string, std::string>>> kinds = {
        {"one word", {"project", "project"}},
        {"two words", {"budget deadline", "budget AND deadline"}},
        {"a prefix", {"quart", "quart*"}},
        {"a phrase", {"\"release candidate\"", "\"release candidate\""}},
        {"from:", {"from:chloe.horak@example.org", "from:chloe.horak@example.org"}},
        {"subject:", {"subject:quarter", "subject:quarter*"}},
    };
    // Ours in process first, the store then closed for the whole processes that open it again.
    std::vector<std::vector<double>> in_process(kinds.size());
    std::vector<size_t> hits(kinds.size());
    {
      auto account = open_account(ours);
      Store store(account);
      for (size_t k = 0; k < kinds.size(); ++k)
        for (int i = 0; i < runs; ++i)
          in_process[k].push_back(
              Bench::time_call([&] { hits[k] = first_page(store, kinds[k].second.first); }));
      Halcyra::run_until_complete(account->close_async());
    }
    // A query without hits times an empty answer, not a search: the corpus lacks its words.
    for (size_t k = 0; k < kinds.size(); ++k)
      if (hits[k] == 0) {
        throw std::runtime_error("no message of the " + kind + " matches " + kinds[k].second.first + " (" +
                                 kinds[k].first +
                                 "): give it mailgen's corpus (--corpus DIR or HALCYRA_BENCH_CORPUS)");
      }
    Bench::ProcessOptions quiet = notmuch;
    // What each side's start costs alone: a query that matches nothing.
    const auto notmuch_start = Bench::repeat(runs / 5 + 1, [&] {
      return Bench::time_process(
          {"notmuch", "search", "--output=messages", "--limit=50", "id:nothing-matches@invalid"}, quiet);
    });
    const auto our_start = Bench::repeat(runs / 5 + 1, [&] {
      return Bench::time_process({self, "--search", ours, "nothingmatcheshere"});
    });
    for (size_t k = 0; k < kinds.size(); ++k) {
      const auto& [what, queries] = kinds[k];
      auto stats = Bench::interleave(
          runs,
          [&] {
            return Bench::time_process({self, "--search", ours, queries.first});
          },
          [&] {
            return Bench::time_process(
                {"notmuch", "search", "--output=messages", "--limit=50", queries.second}, quiet);
          });
      const auto ours_in_process = Bench::stats(in_process[k]);
      Bench::report(
          {"first 50 hits: " + what + " (" + queries.first + ")", kind, "whole-process", stats.ours,
           "notmuch search --output=messages --limit=50", stats.peer,
           Halcyra::format("%zu hits; ours in process %.2f ms median, p95 %.2f ms; a start alone: "
                           "ours %.2f ms, notmuch %.2f ms",
                           hits[k], ours_in_process.median * 1e3, percentile(in_process[k], 0.95) * 1e3,
                           our_start.median * 1e3, notmuch_start.median * 1e3)});
    }
  });
}
