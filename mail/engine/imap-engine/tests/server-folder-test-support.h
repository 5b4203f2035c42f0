#pragma once
// An account on a Dovecot fixture that writes its rawlog, a folder of it opened on both sides, and
// helpers to store the server's messages locally, count what was sent and follow the folder's signals.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <set>
#include <sstream>
#include <string>
#include <vector>

#include "common/connections.h"
#include "common/printf.h"
#include "mail/engine/api/email.h"
#include "mail/engine/imap-db/folder.h"
#include "mail/engine/imap-engine/other/other-account.h"
#include "mail/engine/imap-engine/tests/account-test-support.h"
#include "mail/engine/imap/api/imap-folder.h"
#include "mail/engine/imap/message/imap-db-email-identifier.h"
#include "mail/engine/imap/message/message-set.h"
#include "tests/support/log-capture.h"

namespace Mirel::ImapEngine::Test {

inline Halcyra::Test::DovecotFixture::Options rawlog_options() {
  Halcyra::Test::DovecotFixture::Options options;
  options.rawlog = true;
  return options;
}

// Each of a different size: messages saved within one second with equal sizes would be taken for
// one by the store's merge on date and size.
inline std::string message_text(int n) {
  return Halcyra::format(
             "From: Sender %d <sender%d@example.com>\r\nTo: tester@example.com\r\nSubject: Message %d\r\n"
             "Date: Mon, 7 Dec 2026 10:%02d:00 +0000\r\nMessage-ID: <m%d@example.com>\r\n\r\n",
             n, n, n, n % 60, n) +
         std::string(size_t(n), 'x') + "\r\n";
}

// One signal emission of the folder, in order: "removed", "appended", "count" and so on.
struct Event {
  std::string kind;
  int size = 0;
  int count = -1;
  unsigned reason = 0;
};

// A task started without waiting for it: whether it ended, and with which error.
struct Outcome {
  bool done = false;
  std::optional<Glib::Error> error;
};
inline std::shared_ptr<Outcome> start(Halcyra::Task<void> task) {
  auto outcome = std::make_shared<Outcome>();
  Halcyra::spawn(
      [](Halcyra::Task<void> t, std::shared_ptr<Outcome> out) -> Halcyra::Task<void> {
        try {
          co_await std::move(t);
        } catch (const Glib::Error& err) {
          out->error.emplace(err);
        }
        out->done = true;
      }(std::move(task), outcome),
      "test task");
  return outcome;
}

template <Halcyra::Test::DovecotFixture::Options (*Options)() = rawlog_options,
          class AccountKind = OtherAccount>
struct ServerFolderTestOf : ::testing::Test {
  Halcyra::Test::DovecotFixture server{Options()};
  std::shared_ptr<AccountInformation> info =
      account_information(server.imap_port(), server.user(), server.password());
  std::shared_ptr<AccountKind> account = make_account<AccountKind>(info);
  std::vector<Event> events;
  Halcyra::Connections connections;
  std::set<const MinimalFolder*> followed;
  // The folders' background prefetch would add its own fetches to what a case counts and answer
  // from the store what the case means to ask the server: held back unless a case is about it.
  unsigned prefetch_start_delay_sec = 3600;

  void SetUp() override {
    Halcyra::Test::LogCapture::install(true);
    open_and_refresh(*account);
  }
  void TearDown() override {
    connections.clear();
    if (account->is_open()) run(account->close_async());
  }

  std::shared_ptr<MinimalFolder> folder(const std::string& mailbox) {
    auto f = std::dynamic_pointer_cast<MinimalFolder>(run(account->fetch_folder_async(path(mailbox))));
    EXPECT_TRUE(f);
    // The account keeps one object per path: follow each once.
    if (!followed.insert(f.get()).second) return f;
    f->get_local_folder()->set_chunk_pause_ms(0);
    f->get_email_prefetcher()->set_start_delay_sec(prefetch_start_delay_sec);
    auto add = [this](const char* kind) {
      return [this, kind](const Folder::IdList& ids) { events.push_back({kind, int(ids.size())}); };
    };
    connections += f->signal_email_appended().connect(add("appended"));
    connections += f->signal_email_locally_appended().connect(add("locally-appended"));
    connections += f->signal_email_inserted().connect(add("inserted"));
    connections += f->signal_email_locally_inserted().connect(add("locally-inserted"));
    connections += f->signal_email_removed().connect(add("removed"));
    connections += f->signal_marked_email_removed().connect(add("marked-removed"));
    connections += f->signal_email_flags_changed().connect([this](const Folder::FlagMap& map) {
      events.push_back({"flags", int(map.size())});
    });
    connections += f->signal_email_count_changed().connect([this](int count, FolderCountChangeReason reason) {
      events.push_back({"count", 0, count, unsigned(reason)});
    });
    return f;
  }
  std::shared_ptr<MinimalFolder> open(const std::string& mailbox) {
    auto f = folder(mailbox);
    run(f->open_async(FolderOpenFlags::NO_DELAY));
    run(f->wait_for_open_async());
    return f;
  }
  void close(const std::shared_ptr<MinimalFolder>& f) {
    run(f->close_async());
    run(f->wait_for_close_async());
  }

  // Stores every message of the open folder locally with its properties and flags, as a listing would.
  static std::vector<std::shared_ptr<Email>> store_all(const std::shared_ptr<MinimalFolder>& f) {
    auto emails = run(
        f->get_remote_folder()->list_email_async(Imap::MessageSet::create_uid_range_to_highest(Imap::UID(1)),
                                                 EmailField::PROPERTIES | EmailField::FLAGS));
    run(f->get_local_folder()->create_or_merge_email_async(emails));
    return emails;
  }
  static std::shared_ptr<ImapDB::EmailIdentifier> local_id(const std::shared_ptr<Email>& email) {
    return std::dynamic_pointer_cast<ImapDB::EmailIdentifier>(email->get_id());
  }
  static int local_count(const std::shared_ptr<MinimalFolder>& f, bool include_marked = true) {
    return run(f->get_local_folder()->get_email_count_async(
        include_marked ? ImapDB::Folder::ListFlags::INCLUDE_MARKED_FOR_REMOVE
                       : ImapDB::Folder::ListFlags::NONE));
  }

  // What the client sent so far, one line each, without the rawlog's time stamp.
  std::vector<std::string> sent_lines() const {
    std::vector<std::string> lines;
    for (const auto& entry : std::filesystem::recursive_directory_iterator(server.rawlog_dir())) {
      if (!entry.is_regular_file() || entry.path().extension() != ".in") continue;
      std::ifstream in(entry.path());
      std::string line;
      while (std::getline(in, line)) {
        if (!line.empty() && line.back() == '\r') line.pop_back();
        auto stamp = line.find(' ');
        lines.push_back(stamp == std::string::npos ? line : line.substr(stamp + 1));
      }
    }
    return lines;
  }
  // The commands holding `word` (after the tag).
  std::vector<std::string> sent(const std::string& word) const {
    std::vector<std::string> found;
    for (auto& line : sent_lines()) {
      auto space = line.find(' ');
      if (space != std::string::npos && line.compare(space + 1, word.size(), word) == 0)
        found.push_back(line.substr(space + 1));
    }
    return found;
  }
  std::string kinds() const {
    std::string text;
    for (auto& e : events) text += (text.empty() ? "" : " ") + e.kind;
    return text;
  }
};

using ServerFolderTest = ServerFolderTestOf<>;

}  // namespace Mirel::ImapEngine::Test
