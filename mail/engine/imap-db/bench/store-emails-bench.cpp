// Storing a whole account: every email of a corpus delivered to the Dovecot fixture, fetched through
// the IMAP folder with every field group and stored by the local folder store into a new account
// database, beside `notmuch new` indexing the same Maildir into a new database. Both are whole
// processes; ours also reports the storing alone and the sizes of what it wrote.
//
//   mail-engine-store-emails-bench [--maildir DIR] [--messages N] [--pairs 5]
//
// DIR is a Maildir++ corpus (INBOX at DIR, folders as DIR/.Name); without one, N generated messages
// (10000) go into INBOX. The pause between storing transactions is set to zero.
#include <giomm/init.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdio>
#include <filesystem>
#include <fstream>
#include <iostream>
#include <string>
#include <vector>

#include "common/awaiters.h"
#include "common/bench/bench.h"
#include "common/printf.h"
#include "mail/engine/api/account-information.h"
#include "mail/engine/api/credentials.h"
#include "mail/engine/api/email.h"
#include "mail/engine/api/endpoint.h"
#include "mail/engine/api/service-provider.h"
#include "mail/engine/imap-db/account.h"
#include "mail/engine/imap-db/folder.h"
#include "mail/engine/imap/api/imap-account.h"
#include "mail/engine/imap/api/imap-folder-properties.h"
#include "mail/engine/imap/api/imap-folder.h"
#include "mail/engine/imap/api/imap-init.h"
#include "mail/engine/imap/message/message-set.h"
#include "mail/engine/imap/response/mailbox-attributes.h"
#include "mail/engine/imap/transport/bench/bench-corpus.h"
#include "tests/support/dovecot-fixture.h"
#include "tests/support/test-env.h"

namespace fs = std::filesystem;
using namespace Mirel;

namespace {

// Counts UIDs, not messages: a range with gaps left by deleted mail returns fewer emails than
// this.
constexpr int64_t FETCH_BATCH = 500;

// Adds up file lengths, not the disk blocks they occupy. A missing folder counts as 0; without
// that test the iterator would throw, for instance when no attachments folder was written.
uint64_t tree_size(const fs::path& dir) {
  uint64_t total = 0;
  if (!fs::exists(dir)) return 0;
  for (const auto& entry : fs::recursive_directory_iterator(dir))
    if (entry.is_regular_file()) total += entry.file_size();
  return total;
}

// Walks the folder tree depth first and appends a folder before its children, so the caller can
// clone parents ahead of what lies below them. A null parent starts at the root. The vector is
// held by reference, so it must outlive the coroutine; store_account() keeps it in its own frame
// and awaits the walk.
Halcyra::Task<void> collect(std::shared_ptr<Imap::Account> account, std::shared_ptr<FolderPath> parent,
                            std::vector<std::shared_ptr<Imap::Folder>>& out) {
  auto children = co_await account->list_child_folders_async(parent);
  if (!children) co_return;
  for (const auto& folder : *children) {
    out.push_back(folder);
    auto path = folder->get_path();
    co_await collect(account, path, out);
  }
}

// What one client run reports. The seconds cover the calls that store emails and the final index
// flush, not the fetching, the cloning of folders or the closing of the store.
struct Totals {
  size_t stored = 0;
  double store_seconds = 0;
};

// Mirrors the server's account into the local store one folder at a time. Every folder is cloned
// before any mail is fetched, and the clock for the storing runs only around the local calls, so
// network time stays out of that figure.
Halcyra::Task<Totals> store_account(std::shared_ptr<Imap::Account> imap,
                                    std::shared_ptr<ImapDB::Account> store) {
  Totals totals;
  co_await imap->open_async();
  std::vector<std::shared_ptr<Imap::Folder>> folders;
  co_await collect(imap, nullptr, folders);
  for (const auto& listed : folders) co_await store->clone_folder_async(listed);
  for (const auto& listed : folders) {
    const auto& attrs = listed->get_properties()->get_attrs();
    // A mailbox marked as not selectable cannot be opened and has no mail to fetch. It was still
    // cloned above, since it may be the parent of folders that do.
    if (attrs && attrs->get_is_no_select()) continue;
    auto path = listed->get_path();
    auto fetched = co_await imap->fetch_folder_async(path);
    auto folder = fetched.folder;
    co_await folder->open_async();
    co_await store->update_folder_select_examine_async(folder);
    auto local = co_await store->fetch_folder_async(path);
    local->set_chunk_pause_ms(0);
    auto uid_next = folder->get_properties()->get_uid_next();
    // The next UID is greater than any UID in use, so the last possible one is one less. An empty
    // new mailbox with a next UID of 1 gives 0 and skips the loop, as does a server that reports
    // none.
    int64_t last = uid_next ? uid_next->get_value() - 1 : 0;
    // With a next UID of 1201 the ranges are 1-500, 501-1000 and 1001-1200; std::min keeps the
    // final one from running past the end.
    for (int64_t low = 1; low <= last; low += FETCH_BATCH) {
      auto set = Imap::MessageSet::create_uid_range(
          *Imap::UID::create(low), *Imap::UID::create(std::min(last, low + FETCH_BATCH - 1)));
      auto emails = co_await folder->list_email_async(set, EmailField::ALL);
      // The clock starts after the fetch has completed, so it measures the local store alone.
      auto start = g_get_monotonic_time();
      auto created = co_await local->create_or_merge_email_async(emails);
      totals.store_seconds += double(g_get_monotonic_time() - start) / 1e6;
      totals.stored += created.size();
    }
    co_await folder->close_async();
  }
  // The index rows the store has staged are part of the storing.
  auto start = g_get_monotonic_time();
  co_await store->get_db()->flush_search_index_async();
  totals.store_seconds += double(g_get_monotonic_time() - start) / 1e6;
  co_await imap->close_async();
  co_return totals;
}

// The timed child process: it builds an account from the command line, opens a store in dir,
// copies the mail and closes the store again. Both account objects share one account description,
// which carries the login and the server address.
int run_client(const std::string& host, int port, const std::string& user, const std::string& password,
               const std::string& dir) {
  Gio::init();
  Imap::init();
  auto info = AccountInformation::create();
  info->set_service_provider(ServiceProvider::OTHER);
  info->set_default_imap_server_host(host);
  info->set_default_imap_server_port(uint16_t(port));
  // Both forms of encryption are turned off, so the client talks to the fixture's port in plain
  // text.
  info->set_default_imap_server_ssl(false);
  info->set_default_imap_server_starttls(false);
  info->set_imap_credentials(Credentials::create(user, password));
  info->set_email(std::string("owner@example.com"));
  auto imap = Imap::Account::create(info);
  auto store = ImapDB::Account::create(info);
  return Halcyra::Bench::run_guarded("client failed", [&] {
    Halcyra::run_until_complete(
        store->open_async(Gio::File::create_for_path(dir), Gio::File::create_for_path(dir + "/schema")));
    auto totals = Halcyra::run_until_complete(store_account(imap, store));
    // Closing happens before the result is printed. Its time is part of the whole-process figure
    // but not of the store seconds.
    Halcyra::run_until_complete(store->close_async());
    // The parent reads these two values back from the redirected output in this order, count
    // first, so anything else printed to standard output before them would break the parsing.
    std::cout << totals.stored << " " << totals.store_seconds << "\n";
  });
}

// Copies a Maildir++ tree into the fixture user's Maildir, owned by that user.
void deliver_maildir(const Halcyra::Test::DovecotFixture& server, const fs::path& from) {
  const fs::path to = server.maildir();
  struct stat owner {};
  // The owner is read from the user's home folder, so the copied files end up with the same uid
  // and gid. Changing ownership to another user normally needs root.
  if (stat((fs::path(server.dir()) / "home" / server.user()).c_str(), &owner) != 0)
    throw std::runtime_error("no home folder for " + server.user());
  fs::create_directories(to);
  fs::copy(from, to, fs::copy_options::recursive | fs::copy_options::overwrite_existing);
  for (const auto& entry : fs::recursive_directory_iterator(to))
    if (chown(entry.path().c_str(), owner.st_uid, owner.st_gid) != 0)
      throw std::runtime_error("chown " + entry.path().string());
  // The recursive iterator does not visit its starting folder, so the top of the Maildir is
  // changed separately.
  if (chown(to.c_str(), owner.st_uid, owner.st_gid) != 0) throw std::runtime_error("chown " + to.string());
}

// Counts files lying directly in a "cur" or "new" folder at any depth, which takes in subfolders
// such as .Name/cur and leaves out "tmp" and index files. The result is the number every client
// run must reach.
size_t count_messages(const fs::path& maildir) {
  size_t n = 0;
  for (const auto& entry : fs::recursive_directory_iterator(maildir)) {
    auto parent = entry.path().parent_path().filename();
    if (entry.is_regular_file() && (parent == "cur" || parent == "new")) n++;
  }
  return n;
}

}  // namespace

int main(int argc, char** argv) {
  // The argument order here has to match the command line that the ours step builds: host, port,
  // user, password, store folder.
  if (argc >= 7 && std::string(argv[1]) == "--client")
    return run_client(argv[2], std::stoi(argv[3]), argv[4], argv[5], argv[6]);

  int messages = 10000, pairs = 5;
  std::string maildir;
  for (int i = 1; i + 1 < argc; i += 2) {
    std::string opt = argv[i];
    if (opt == "--messages")
      messages = std::stoi(argv[i + 1]);
    else if (opt == "--pairs")
      pairs = std::stoi(argv[i + 1]);
    else if (opt == "--maildir")
      maildir = argv[i + 1];
  }
  Gio::init();
  const std::string self = fs::read_symlink("/proc/self/exe");
  const std::string tmp = Halcyra::Test::temp_dir();
  return Halcyra::Bench::run_guarded("mail-engine-store-emails-bench", [&] {
    Halcyra::Test::DovecotFixture server;
    // Remembered now because maildir is filled in below, after which its being empty no longer
    // tells the two cases apart. The report needs this for its input label.
    const bool generated = maildir.empty();
    if (generated) {
      Imap::Bench::fill_inbox(server, messages);
      maildir = server.maildir();
    } else {
      deliver_maildir(server, maildir);
    }
    const size_t expected = count_messages(maildir);
    // notmuch indexes its own copy, so its database does not land in the server's Maildir.
    const fs::path mail_copy = fs::path(tmp) / "notmuch-mail";
    fs::copy(maildir, mail_copy, fs::copy_options::recursive);
    const std::string config = tmp + "/notmuch-config";
    // The temporary stream is closed at the end of this statement, so notmuch finds the complete
    // file.
    std::ofstream(config) << "[database]\npath=" << mail_copy.string() << "\n[new]\ntags=unread;inbox\n"
                          << "[maildir]\nsynchronize_flags=true\n";

    const std::string store_dir = tmp + "/store";
    const std::string out = tmp + "/ours.out";
    double last_store = 0;
    size_t last_stored = 0;
    auto ours = [&] {
      // Removing the store before a run, not after it, makes the run start from nothing and leaves
      // the last store in place for the size figures below.
      fs::remove_all(store_dir);
      Halcyra::Bench::ProcessOptions options;
      options.stdout_path = out;
      options.stderr_path = tmp + "/ours.err";
      double t =
          Halcyra::Bench::time_process({self, "--client", server.host(), std::to_string(server.imap_port()),
                                        server.user(), server.password(), store_dir},
                                       options);
      std::ifstream(out) >> last_stored >> last_store;
      // A run that lost or skipped mail would look fast, so a count other than the expected one
      // ends the benchmark instead of giving a time.
      if (last_stored != expected)
        throw std::runtime_error(Halcyra::format("stored %zu of %zu emails", last_stored, expected));
      return t;
    };
    auto peer = [&] {
      // Without its old database notmuch has to index every message again; otherwise later rounds
      // would find nothing new to do. The last database stays for the size figure.
      fs::remove_all(mail_copy / ".notmuch");
      Halcyra::Bench::ProcessOptions options;
      options.env = {"NOTMUCH_CONFIG=" + config};
      return Halcyra::Bench::time_process({"notmuch", "new", "--quiet"}, options);
    };
    // These two runs are discarded: the store times are collected only in the wrapper passed to
    // interleave() below.
    ours();  // warm-up: Dovecot builds its index and cache
    peer();
    std::vector<double> store_times;
    auto pair = Halcyra::Bench::interleave(
        pairs,
        [&] {
          // ours() leaves the client's own store time in last_store, so it is saved straight after
          // the run, before another one overwrites it.
          double t = ours();
          store_times.push_back(last_store);
          return t;
        },
        peer);
    auto store_stats = Halcyra::Bench::stats(store_times);
    // The sizes describe what the last round left behind, so they are taken before the clean-up at
    // the end.
    const uint64_t raw = tree_size(maildir);
    const uint64_t db = fs::file_size(fs::path(store_dir) / "mirel.db");
    const uint64_t attachments = tree_size(fs::path(store_dir) / "attachments");
    const uint64_t notmuch_db = tree_size(mail_copy / ".notmuch");

    Halcyra::Bench::Row row;
    row.work = Halcyra::format("fetch %zu emails with every field group and store them", expected);
    row.input =
        generated ? "generated corpus on the Dovecot fixture" : "Maildir corpus on the Dovecot fixture";
    row.scope = "whole-process";
    row.ours = pair.ours;
    row.peer = "notmuch new (other work: indexes the same mail from local files, no IMAP fetch)";
    row.peer_stats = pair.peer;
    // Megabytes here are millions of bytes. As an example, 10000 emails with a median store time
    // of 4 s print as 2500 emails/s, and a 60 MB database for 80 MB of raw mail as 75%.
    row.note = Halcyra::format(
        "storing alone: min %.2f s, median %.2f s (%.0f emails/s at the median); database %.1f MB, "
        "attachments "
        "%.1f MB, raw mail %.1f MB (database %.0f%% of raw); notmuch database %.1f MB",
        store_stats.min, store_stats.median, double(expected) / store_stats.median, db / 1e6,
        attachments / 1e6, raw / 1e6, 100.0 * double(db) / double(raw), notmuch_db / 1e6);
    Halcyra::Bench::report(row);
    // Both copies run to hundreds of megabytes.
    fs::remove_all(store_dir);
    fs::remove_all(mail_copy);
  });
}
