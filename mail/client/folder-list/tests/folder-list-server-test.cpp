// The folder list over the engine's own account on Dovecot: a folder's count follows what the user
// did to its mail, whatever the server's count said before the server had heard of it.
#include <gtest/gtest.h>
#include <gtkmm/window.h>

#include <climits>

#include "mail/client/folder-list/folder-list-tree.h"
#include "mail/engine/api/email-flags.h"
#include "mail/engine/api/email.h"
#include "mail/engine/imap-engine/minimal-folder.h"
#include "mail/engine/imap-engine/other/other-account.h"
#include "mail/engine/imap-engine/tests/account-test-support.h"
#include "tests/support/gtk-input.h"
#include "tests/support/log-capture.h"
#include "tests/support/main-loop.h"

namespace {

using namespace Mirel;
using ImapEngine::Test::path;
using ImapEngine::Test::run;

// The count the row of the folder named `name` shows, or -1 when it has no row.
int shown_count(FolderList::Tree& tree, const std::string& name) {
  int found = -1;
  std::function<void(const Gtk::TreeNodeChildren&)> walk = [&](const Gtk::TreeNodeChildren& children) {
    for (const auto& row : children) {
      if (Glib::ustring(row[FolderList::Tree::columns().name]).raw() == name)
        found = row[FolderList::Tree::columns().count];
      walk(row.children());
    }
  };
  walk(tree.get_model()->children());
  return found;
}

// A message read as its folder opens: the counts the opening brings from before the flag reached the
// server must not put it back in the row's count.
TEST(FolderListServer, AMessageReadAsItsFolderOpensStaysOutOfTheCount) {
  Halcyra::Test::init_gtk();
  Halcyra::Test::LogCapture::install(true);
  Halcyra::Test::DovecotFixture server;
  server.create_mailbox("Work");
  server.deliver("Work",
                 "From: Ada <ada@example.org>\r\nTo: tester@example.com\r\nSubject: Plans\r\n"
                 "Message-ID: <plans@example.org>\r\n\r\nhi\r\n");
  auto account = ImapEngine::Test::make_account<ImapEngine::OtherAccount>(
      ImapEngine::Test::account_information(server.imap_port(), server.user(), server.password()));
  ImapEngine::Test::open_and_refresh(*account);
  // No later refresh of the count from the server hides what the opening left.
  account->set_unseen_update_delay_msec(3600 * 1000);
  auto folder =
      std::dynamic_pointer_cast<ImapEngine::MinimalFolder>(run(account->fetch_folder_async(path("Work"))));
  ASSERT_TRUE(folder);
  run(folder->open_async(FolderOpenFlags::NO_DELAY));
  run(folder->wait_for_open_async());
  run(folder->list_email_by_id_async(nullptr, INT_MAX, EmailField::ALL, FolderListFlags::NONE));
  run(folder->close_async());
  run(folder->wait_for_close_async());

  Gtk::Window window;
  FolderList::Tree tree;
  window.add(tree);
  window.show_all();
  for (const auto& f : account->list_folders()) tree.add_folder(f);
  ASSERT_TRUE(Halcyra::Test::run_until([&] { return shown_count(tree, "Work") == 1; }))
      << shown_count(tree, "Work");

  run(folder->open_async(FolderOpenFlags::NO_DELAY));
  auto emails =
      run(folder->list_email_by_id_async(nullptr, INT_MAX, EmailField::FLAGS, FolderListFlags::LOCAL_ONLY));
  ASSERT_TRUE(emails && emails->size() == 1);
  run(folder->mark_email_async({emails->front()->get_id()}, nullptr,
                               EmailFlags::create_with(EmailFlags::get_UNREAD())));
  run(folder->wait_for_open_async());
  const auto uids = server.uids("Work");
  ASSERT_EQ(uids.size(), 1u);
  ASSERT_TRUE(Halcyra::Test::run_until([&] {
    const auto flags = server.flags("Work", uids[0]);
    return std::find(flags.begin(), flags.end(), "\\Seen") != flags.end();
  }));
  Halcyra::Test::drain_main_loop();
  EXPECT_EQ(shown_count(tree, "Work"), 0) << "the count from before the flag reached the server is shown";
  EXPECT_EQ(folder->get_properties()->get_email_unread(), 0);

  run(folder->close_async());
  run(account->close_async());
}

}  // namespace
