// The IMAP-level account against a real Dovecot (listing with special-use, STATUS, CREATE with
// non-ASCII names) and against a scripted XLIST server.
#include "mail/engine/imap/api/imap-account.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <sstream>

#include "mail/engine/api/engine-error.h"
#include "mail/engine/imap/api/imap-folder-properties.h"
#include "mail/engine/imap/api/imap-folder-root.h"
#include "mail/engine/imap/api/tests/imap-api-test-support.h"
#include "mail/engine/imap/message/uid.h"
#include "mail/engine/imap/response/mailbox-information.h"
#include "mail/engine/imap/response/status-data.h"
#include "mail/engine/imap/transport/tests/scripted-server.h"

namespace Mirel::Imap {
namespace {

using namespace ApiTest;
using Halcyra::Test::DovecotFixture;

std::string read_rawlog(const DovecotFixture& server) {
  std::string all;
  for (const auto& entry : std::filesystem::recursive_directory_iterator(server.rawlog_dir())) {
    if (!entry.is_regular_file() || entry.path().extension() != ".in") continue;
    std::ifstream in(entry.path());
    std::stringstream text;
    text << in.rdbuf();
    all += text.str();
  }
  return all;
}

std::vector<std::string> basenames(const std::optional<std::vector<std::shared_ptr<Folder>>>& folders) {
  std::vector<std::string> names;
  if (folders)
    for (const auto& f : *folders) names.push_back(f->get_path()->get_basename());
  std::sort(names.begin(), names.end());
  return names;
}

TEST(ImapAccount, ListsCountsAndCreatesOnDovecot) {
  DovecotFixture::Options options;
  options.rawlog = true;
  DovecotFixture server(options);
  server.create_mailbox("Work");
  server.create_mailbox("Work/Reports");
  server.create_mailbox("Work/Plans");
  server.deliver("INBOX", "Subject: a\r\n\r\na\r\n");
  server.deliver("INBOX", "Subject: b\r\n\r\nb\r\n", {"\\Seen"});
  AccountHarness h(server);
  auto& account = *h.account;
  EXPECT_EQ(error_of(account.open_async()), "Imap.Account already open");

  auto top = run_task(account.list_child_folders_async(nullptr));
  EXPECT_EQ(basenames(top),
            (std::vector<std::string>{"Archive", "Drafts", "INBOX", "Junk", "Sent", "Trash", "Work"}));
  for (const auto& folder : *top) {
    if (folder->get_path()->get_basename() != "INBOX") continue;
    EXPECT_EQ(folder->get_properties()->get_status_messages(), 2);
    EXPECT_EQ(folder->get_properties()->get_unseen(), 1);
    EXPECT_EQ(folder->get_properties()->get_uid_next()->get_value(), 3);
  }
  auto children = run_task(account.list_child_folders_async(path("Work")));
  EXPECT_EQ(basenames(children), (std::vector<std::string>{"Plans", "Reports"}));
  EXPECT_FALSE(run_task(account.list_child_folders_async(path("Work/Plans"))));

  auto log = read_rawlog(server);
  EXPECT_NE(log.find("list \"\" \"%\" return (special-use)"), std::string::npos) << log;
  EXPECT_NE(log.find("list \"\" \"Work/%\" return (special-use)"), std::string::npos) << log;
  EXPECT_NE(log.find("status Work/Reports (messages recent uidnext uidvalidity unseen)"), std::string::npos)
      << log;

  // A known folder comes back without a new STATUS.
  auto fetched = run_task(account.fetch_folder_async(path("Work")));
  EXPECT_FALSE(fetched.created);
  auto counts = run_task(account.fetch_counts_async(path("INBOX")));
  EXPECT_EQ(counts.unseen, 1);
  EXPECT_EQ(counts.total, 2);
  EXPECT_TRUE(run_task(account.folder_exists_async(path("Work/Plans"))));
  account.folders_removed({path("Work/Plans")});
  EXPECT_FALSE(run_task(account.folder_exists_async(path("Work/Plans"))));
  EXPECT_EQ(error_of(account.fetch_counts_async(path("Nowhere"))).rfind("Folder Nowhere not found on ", 0),
            0u);
  EXPECT_EQ(
      error_of(account.fetch_folder_async(path("Work/Nowhere"))).rfind("Folder Work/Nowhere not found", 0),
      0u);

  // Non-ASCII names travel in modified UTF-7 and come back as they were made.
  for (const std::string name : {"Entwürfe", "日本語", "Work/Entwürfe"}) {
    run_task(account.create_folder_async(path(name)));
  }
  auto listed = server.doveadm({"mailbox", "list", "-u", server.user()});
  EXPECT_NE(listed.find("Entwürfe\n"), std::string::npos) << listed;
  EXPECT_NE(listed.find("日本語\n"), std::string::npos) << listed;
  EXPECT_NE(listed.find("Work/Entwürfe\n"), std::string::npos) << listed;
  EXPECT_NE(read_rawlog(server).find("create Entw&APw-rfe"), std::string::npos);
  auto again = basenames(run_task(account.list_child_folders_async(nullptr)));
  EXPECT_NE(std::find(again.begin(), again.end(), "Entwürfe"), again.end());
  EXPECT_NE(std::find(again.begin(), again.end(), "日本語"), again.end());
  auto created = run_task(account.fetch_folder_async(path("Work/Entwürfe")));
  EXPECT_TRUE(created.created);
  EXPECT_EQ(created.folder->get_properties()->get_status_messages(), 0);
  auto err = error_of(account.create_folder_async(path("Work")));
  EXPECT_EQ(err.rfind("Server reports error creating path Work: ", 0), 0u) << err;

  run_task(account.close_async());
  EXPECT_EQ(error_of(account.list_child_folders_async(nullptr)), "Imap.Account not open");
  // Closed, the listing is still remembered.
  EXPECT_TRUE(run_task(account.folder_exists_async(path("Work"))));
  run_task(account.open_async());
}

// A mailbox whose name is not modified UTF-7 (Dovecot will neither make nor list one; other servers
// do) is listed with the bytes that do not decode escaped, and is asked about and opened by the bytes
// the server gave, not by the name encoded again; the mailbox whose name decodes to the same
// characters stays apart, and a name of nothing decoded is not the empty name.
TEST(ImapAccount, ANameThatIsNotModifiedUtf7IsOpenedByTheServersBytes) {
  auto server = ImapTest::ScriptedServer::start({
      "S: * OK [CAPABILITY IMAP4rev1] ready",
      "C: a001 login user secret",
      "S: a001 OK [CAPABILITY IMAP4rev1] logged in",
      "C: a002 list \"\" \"%\"",
      "S: * LIST (\\HasNoChildren) \"/\" INBOX\r\n* LIST (\\HasNoChildren) \"/\" &AGE\r\n"
      "* LIST (\\HasNoChildren) \"/\" &-AGE\r\n* LIST (\\HasNoChildren) \"/\" &AAA-\r\na002 OK done",
      "C: *",
      "C: *",
      "C: *",
      "C: *",
      "S: * STATUS INBOX (MESSAGES 0 RECENT 0 UIDNEXT 1 UIDVALIDITY 1 UNSEEN 0)\r\n"
      "* STATUS &AGE (MESSAGES 1 RECENT 0 UIDNEXT 2 UIDVALIDITY 2 UNSEEN 0)\r\n"
      "* STATUS &-AGE (MESSAGES 0 RECENT 0 UIDNEXT 1 UIDVALIDITY 3 UNSEEN 0)\r\n"
      "* STATUS &AAA- (MESSAGES 0 RECENT 0 UIDNEXT 1 UIDVALIDITY 4 UNSEEN 0)\r\n"
      "a003 OK done\r\na004 OK done\r\na005 OK done\r\na006 OK done",
      "C: *",
      "S: * 1 EXISTS\r\na007 OK [READ-WRITE] selected",
  });
  {
    AccountHarness h(server->port(), "user", "secret");
    auto names = basenames(run_task(h.account->list_child_folders_async(nullptr)));
    EXPECT_EQ(names, (std::vector<std::string>{"&AGE", "INBOX", "\\x26AAA-", "\\x26AGE"}))
        << ::testing::PrintToString(server->received()) << server->failure();
    EXPECT_EQ(run_task(h.account->fetch_folder_async(path("\\x26AGE")))
                  .folder->get_properties()
                  ->get_status_messages(),
              1);
    EXPECT_EQ(server->failure(), "");
    const auto& lines = server->received();
    for (const char* sent : {"status &AGE (", "status &-AGE (", "status &AAA- ("}) {
      EXPECT_TRUE(std::any_of(lines.begin(), lines.end(),
                              [&](const std::string& l) { return l.find(sent) != std::string::npos; }))
          << sent << " in " << ::testing::PrintToString(server->received());
    }
  }
  server->stop();

  // Opened by those bytes too.
  auto selecting = ImapTest::ScriptedServer::start(
      {"S: * OK [CAPABILITY IMAP4rev1 UNSELECT] ready", "C: a001 login user secret",
       "S: a001 OK [CAPABILITY IMAP4rev1 UNSELECT] logged in", "C: a002 select &AGE",
       "S: * 1 EXISTS\r\na002 OK [READ-WRITE] selected", "C: a003 unselect", "S: a003 OK done", "C: *",
       "S: * BYE bye\r\na004 OK done"});
  {
    AccountHarness h(selecting->port(), "user", "secret");
    auto mailbox = MailboxSpecifier::create("\\x26AGE");
    auto info = MailboxInformation::create(mailbox, std::string("/"), MailboxAttributes::create());
    auto status = StatusData::create(mailbox, 1, 0, nullptr, nullptr, 0);
    auto folder = Folder::create(path("\\x26AGE"), h.account->get_session_manager(), *status, info);
    run_task(folder->open_async());
    h.opened.push_back(folder);
    EXPECT_EQ(selecting->failure(), "");
    EXPECT_EQ(folder->get_properties()->get_select_examine_messages(), 1);
  }
  selecting->stop();
}

// LIST has no escape for its wildcards: a folder named with them is listed under a pattern that also
// matches other folders' children, which are not its own.
TEST(ImapAccount, ChildrenOfANameWithWildcardsAreItsOwn) {
  DovecotFixture server;
  for (const char* name : {"a%b", "a%b/x", "aXb", "aXb/y", "a*b", "a*b/z", "aQQb", "aQQb/w", "aQQb/w/v"})
    server.create_mailbox(name);
  AccountHarness h(server);
  EXPECT_EQ(basenames(run_task(h.account->list_child_folders_async(path("a%b")))),
            std::vector<std::string>{"x"});
  EXPECT_EQ(basenames(run_task(h.account->list_child_folders_async(path("a*b")))),
            std::vector<std::string>{"z"});
}

// A name that would reach the server holding the separator, a NUL, a CR or an LF is refused before
// anything is sent, written as such a byte or as the "\xHH" text of one; so is a typed "\xHH" of any
// other byte in the new name, which would go out as that raw byte.
TEST(ImapAccount, FolderNamesThatWouldChangeOnTheWireAreRefused) {
  DovecotFixture::Options options;
  options.rawlog = true;
  DovecotFixture server(options);
  AccountHarness h(server);
  const std::vector<std::shared_ptr<FolderPath>> paths = {
      path("Work")->get_child("a/b"),
      path("Work")->get_child(std::string("cut\0here", 8)),
      Imap::FolderRoot::create(std::string("top\0level", 9), "/"),
      path("r6\\x2Fsub"),
      path("r6\\x00z"),
      path("Work")->get_child("r6\\x0Az"),
      path("r6\\x0D\\x0Aa001 DELETE INBOX"),
      path("r6\\x41"),
      path("A\\x26Co"),
      path("Work")->get_child("r6\\x80"),
  };
  for (const auto& bad : paths) {
    auto err = error_of(h.account->create_folder_async(bad));
    EXPECT_EQ(err.rfind("Invalid folder name ", 0), 0u) << bad->to_string() << ": " << err;
  }
  auto log = read_rawlog(server);
  EXPECT_EQ(log.find("create"), std::string::npos) << log;
  EXPECT_EQ(log.find('\0'), std::string::npos) << log;
  auto listed = server.doveadm({"mailbox", "list", "-u", server.user()});
  EXPECT_EQ(listed.find("Work"), std::string::npos) << listed;
  EXPECT_EQ(listed.find("cut"), std::string::npos) << listed;
  EXPECT_EQ(listed.find("top"), std::string::npos) << listed;
  EXPECT_EQ(listed.find("r6"), std::string::npos) << listed;
}

// Under a name the server gave with bytes that do not decode, a new folder is made by those bytes.
TEST(ImapAccount, AFolderIsCreatedUnderAServerNameByItsBytes) {
  auto server = ImapTest::ScriptedServer::start({
      "S: * OK [CAPABILITY IMAP4rev1] ready",
      "C: a001 login user secret",
      "S: a001 OK [CAPABILITY IMAP4rev1] logged in",
      "C: *",
      "S: a002 OK done",
  });
  {
    AccountHarness h(server->port(), "user", "secret");
    run_task(h.account->create_folder_async(path("\\x26AGE")->get_child("new")));
    EXPECT_EQ(server->failure(), "");
    const auto& lines = server->received();
    EXPECT_TRUE(std::any_of(lines.begin(), lines.end(),
                            [](const std::string& l) { return l.find("create &AGE/new") != std::string::npos; }))
        << ::testing::PrintToString(lines);
  }
  server->stop();
}

// An XLIST server: the INBOX is asked for first, by XLIST, and only an XLIST line answers it (the LIST
// line before it is other untagged data); listings use XLIST without return options; the children's
// STATUS commands go out together.
TEST(ImapAccount, XlistServerNamesItsInbox) {
  auto server = ImapTest::ScriptedServer::start({
      "S: * OK [CAPABILITY IMAP4rev1 XLIST] ready",
      "C: a001 login user secret",
      "S: a001 OK [CAPABILITY IMAP4rev1 XLIST] logged in",
      "C: *",
      "S: * LIST (\\HasNoChildren) \"/\" Decoy\r\n* XLIST (\\HasNoChildren \\Inbox) \"/\" Inbox\r\na002 OK "
      "done",
      "C: *",
      "S: * XLIST (\\HasNoChildren \\Inbox) \"/\" Inbox\r\n* XLIST (\\HasNoChildren) \"/\" Work\r\n"
      "* XLIST (\\Noselect \\HasChildren) \"/\" Old\r\na003 OK done",
      "C: *",
      "C: *",
      "S: * STATUS Inbox (MESSAGES 3 RECENT 0 UIDNEXT 9 UIDVALIDITY 5 UNSEEN 1)\r\n"
      "* STATUS Work (MESSAGES 0 RECENT 0 UIDNEXT 1 UIDVALIDITY 6 UNSEEN 0)\r\na004 OK done\r\na005 OK done",
  });
  {
    AccountHarness h(server->port(), "user", "secret");
    auto folders = run_task(h.account->list_child_folders_async(nullptr));
    EXPECT_EQ(server->failure(), "");
    ASSERT_TRUE(h.account->get_inbox_specifier());
    EXPECT_EQ(h.account->get_inbox_specifier()->get_name(), "Inbox");
    EXPECT_EQ(basenames(folders), (std::vector<std::string>{"INBOX", "Old", "Work"}));
    for (const auto& folder : *folders) {
      if (folder->get_path()->get_basename() == "INBOX") {
        EXPECT_TRUE(folder->get_path()->is_root());
        EXPECT_EQ(folder->get_properties()->get_status_messages(), 3);
      }
      if (folder->get_path()->get_basename() == "Old") {
        EXPECT_EQ(folder->get_properties()->get_is_openable(), Trillian::FALSE_);
      }
    }
    const auto& lines = server->received();
    ASSERT_GE(lines.size(), 5u);
    EXPECT_EQ(lines[1], "a002 xlist \"\" INBOX");
    EXPECT_EQ(lines[2], "a003 xlist \"\" \"%\"");
    EXPECT_EQ(lines[3], "a004 status INBOX (messages recent uidnext uidvalidity unseen)");
    EXPECT_EQ(lines[4], "a005 status Work (messages recent uidnext uidvalidity unseen)");
    // One batch: both arrived in one read.
    EXPECT_EQ(server->read_index()[3], server->read_index()[4]);
  }
  server->stop();
}

}  // namespace
}  // namespace Mirel::Imap
