// The folder list in the built program over an account on Dovecot: every folder with its unread
// count, and a click showing the folder's mail.
#include <algorithm>

#include "mail/client/folder-list/tests/program-with-folders.h"

namespace MailClientTest {
namespace {

using FolderListProgram = ProgramWithFolders;

TEST_F(FolderListProgram, ShowsEveryFolderWithItsCountAndAClickShowsItsConversations) {
  server.create_mailbox("Work");
  server.create_mailbox("Work/Reports");
  server.deliver("INBOX", message("a", "ada@example.org", "Lunch?"));
  server.deliver("INBOX", message("b", "ada@example.org", "Plans"));
  server.deliver("INBOX", message("c", "ada@example.org", "Old news"), {"\\Seen"});
  server.deliver("Work/Reports", message("r", "Bo Ek <bo@example.org>", "Quarterly report"));
  start();

  // The first inbox is selected at start; the other folders are a click away: Labels opens, Work opens
  // and shows its mail.
  auto rows = folders({"wait:Inbox=2", "open:Labels", "open:Work", "wait:Reports=1", "print"});
  const std::vector<std::string> expected = {
      "tester@example.com||bold", "Inbox|2", "Drafts|", "Sent Mail|", "Spam|", "Trash|", "Outbox|", "Archive|",
      "Labels|", "Work||selected", "Reports|1"};
  EXPECT_EQ(rows, expected) << printed();

  folders({"click:Reports"});
  // The list empties and fills from the server.
  std::vector<std::string> shown;
  const auto deadline = std::chrono::steady_clock::now() + 60s;
  while (std::chrono::steady_clock::now() < deadline) {
    shown = conversations(1);
    if (shown.size() == 1 && shown[0].rfind("Bo Ek, Quarterly report, ", 0) == 0) break;
  }
  ASSERT_EQ(shown.size(), 1u) << printed();
  EXPECT_EQ(shown[0].rfind("Bo Ek, Quarterly report, ", 0), 0u) << shown[0];
  // The viewer beside the list shows the folder's one conversation, and what it shows is read: the
  // row keeps its selection and loses its count, the server holds the flag, the other counts stay.
  // Until the server has the flag, a refresh of the counts from the server may show the old count
  // again for a moment: what the list comes to is what counts.
  auto selected = expected;
  selected[9] = "Work|";
  selected[10] = "Reports||selected";
  const auto settled_deadline = std::chrono::steady_clock::now() + 60s;
  do rows = folders({"wait:Reports=", "print"});
  while (rows != selected && std::chrono::steady_clock::now() < settled_deadline);
  EXPECT_EQ(rows, selected) << printed();
  const auto uids = server.uids("Work/Reports");
  ASSERT_EQ(uids.size(), 1u);
  const auto seen = [&] {
    const auto flags = server.flags("Work/Reports", uids[0]);
    return std::find(flags.begin(), flags.end(), "\\Seen") != flags.end();
  };
  EXPECT_TRUE(server_until(seen, 60000)) << printed();
}

// Conversations dragged onto a folder row move there on the server; with Control held they are copied.
TEST_F(FolderListProgram, DraggingConversationsOntoAFolderMovesOrCopiesThem) {
  server.create_mailbox("Work");
  // Dated, so the rows keep their order while the pointer moves to one of them.
  server.deliver("INBOX", message("m", "ada@example.org", "Move me", "Mon, 7 Dec 2026 09:00:00 +0000"), {"\\Seen"});
  server.deliver("INBOX", message("c", "ada@example.org", "Copy me", "Mon, 7 Dec 2026 10:00:00 +0000"), {"\\Seen"});
  start();
  // A move can be undone until it is carried out: a minute later, or at once when another folder is
  // shown. Waiting out the minute raced the test's own deadline, so once the conversation has left the
  // list and the move is offered for undoing, the user goes on to the other folder.
  folders({"wait:Inbox", "open:Labels", "wait:Work", "drag:ada, Move me>Work",
           "undoable:Undo move (Ctrl+Z)", "click:Work"});
  auto count = [&](const std::string& mailbox) { return server.uids(mailbox).size(); };
  ASSERT_TRUE(server_until([&] { return count("Work") == 1 && count("INBOX") == 1; }, 60000))
      << count("Work") << " " << count("INBOX") << printed();
  const auto subjects = [&](const std::string& mailbox) {
    return server.doveadm({"fetch", "-u", server.user(), "hdr.subject", "mailbox", mailbox});
  };
  EXPECT_NE(subjects("Work").find("Move me"), std::string::npos) << subjects("Work");

  folders({"click:Inbox", "ctrl-drag:ada, Copy me>Work"});
  ASSERT_TRUE(server_until([&] { return count("Work") == 2; }, 60000)) << printed();
  EXPECT_EQ(count("INBOX"), 1u);
  EXPECT_NE(subjects("Work").find("Copy me"), std::string::npos) << subjects("Work");
  EXPECT_NE(subjects("INBOX").find("Copy me"), std::string::npos) << subjects("INBOX");
}

// At the window's default size and the pane's default width, the special folders' names show whole,
// also beside a count (which one depends on whether the selected conversation has been read yet).
TEST_F(FolderListProgram, TheDefaultWidthShowsTheFoldersNamesWhole) {
  server.deliver("INBOX", message("a", "ada@example.org", "Lunch?"));
  server.deliver("INBOX", message("b", "ada@example.org", "Plans"));
  start();
  const auto rows = folders(
      {"wait:Inbox=+", "whole:Inbox", "whole:Drafts", "whole:Sent Mail", "whole:Trash", "whole:Archive"});
  EXPECT_EQ(rows, (std::vector<std::string>{"Inbox|whole", "Drafts|whole", "Sent Mail|whole", "Trash|whole",
                                            "Archive|whole"}))
      << printed();
}

// A folder's menu asked for from the keyboard opens at its row, wherever the pointer is.
TEST_F(FolderListProgram, AContextMenuAskedFromTheKeyboardOpensAtItsRow) {
  start();
  for (const char* key : {"shift+F10", "Menu"})
    EXPECT_EQ(folders({"wait:Trash", std::string("keymenu:Trash:") + key}),
              std::vector<std::string>{"menu|at row"})
        << key << printed();
}

}  // namespace
}  // namespace MailClientTest
