// Mailbox names to and from folder paths, under IMAP folder roots with their INBOX rule.
#include <gtest/gtest.h>

#include "mail/engine/api/folder-path.h"
#include "mail/engine/imap/api/imap-error.h"
#include "mail/engine/imap/api/imap-folder-root.h"
#include "mail/engine/imap/command/mailbox-specifier.h"

namespace Mirel::Imap::Test {
namespace {

TEST(ImapFolderRoot, InboxIsCanonicalAndCaseInsensitive) {
  for (const char* name : {"inbox", "Inbox", "INBOX"}) {
    auto root = FolderRoot::create(name, "/");
    EXPECT_EQ(root->get_basename(), "INBOX");
    EXPECT_TRUE(root->get_is_inbox());
    EXPECT_FALSE(root->get_case_sensitive());
  }
  // An empty separator is kept as no separator at all, which the last check on this root shows.
  auto work = FolderRoot::create("Work", "");
  EXPECT_EQ(work->get_basename(), "Work");
  EXPECT_FALSE(work->get_is_inbox());
  EXPECT_TRUE(work->get_case_sensitive());
  EXPECT_FALSE(work->get_default_separator().has_value());
  // Paths below the INBOX compare equal whatever case the server used.
  EXPECT_TRUE(*FolderRoot::create("inbox", "/")->get_child("Sub") ==
              *FolderRoot::create("INBOX", "/")->get_child("Sub"));
}

TEST(MailboxSpecifier, ToAndFromFolderPaths) {
  // The second argument is the account's inbox name; it matters only when the first step of the
  // path names the inbox, as in the "Inbox.Drafts" case below.
  auto path = MailboxSpecifier("Projects/2025/Q1").to_folder_path("/", MailboxSpecifier::get_inbox());
  EXPECT_EQ(path->as_list(), (std::vector<std::string>{"Projects", "2025", "Q1"}));
  EXPECT_EQ(path->to_string(), "Projects/2025/Q1");
  // The steps are joined again with the delimiter given here, not with the "/" that split them.
  EXPECT_EQ(MailboxSpecifier::create_from_folder_path(*path, std::string("."))->get_name(),
            "Projects.2025.Q1");
  // Without a delimiter the path's own separator is used, here the "/" handed to to_folder_path.
  EXPECT_EQ(MailboxSpecifier::create_from_folder_path(*path, std::nullopt)->get_name(), "Projects/2025/Q1");

  // The account's inbox name, however the server spells it, becomes the canonical root.
  auto inbox = MailboxSpecifier::create("Inbox");
  auto drafts = MailboxSpecifier("Inbox.Drafts").to_folder_path(".", inbox);
  EXPECT_EQ(drafts->get_root()->get_basename(), "INBOX");
  EXPECT_EQ(drafts->get_basename(), "Drafts");

  auto root_only = FolderRoot::create("inbox");
  EXPECT_TRUE(MailboxSpecifier::folder_path_is_inbox(*root_only));
  // Lying below the inbox root does not make a path the inbox; only the root itself counts.
  EXPECT_FALSE(MailboxSpecifier::folder_path_is_inbox(*drafts));
  // A path of one step needs no joining, so the missing delimiter is no error here.
  auto inbox_name = MailboxSpecifier::create_from_folder_path(*FolderRoot::create("inbox"), std::nullopt);
  EXPECT_TRUE(inbox_name->get_is_inbox());

  // This root was made without a separator and the call below gives none, so two steps cannot be
  // joined.
  auto flat = FolderRoot::create("Parent")->get_child("Child");
  try {
    MailboxSpecifier::create_from_folder_path(*flat, std::nullopt);
    // Without this line the test would pass silently if nothing were thrown.
    ADD_FAILURE() << "no error";
  } catch (const Glib::Error& e) {
    EXPECT_TRUE(is_error(e, Error::INVALID));
    EXPECT_EQ(e.what(), "Unable to convert FolderPath to MailboxSpecifier: no delimiter for Parent/Child");
  }
}

}  // namespace
}  // namespace Mirel::Imap::Test
