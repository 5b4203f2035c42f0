// The folder list over accounts held in memory, shown in a window: what each section shows and in
// which order, what the rows draw, and what the list tells the window.
#include <gtest/gtest.h>
#include <gtkmm/menuitem.h>
#include <gtkmm/window.h>

#include <functional>

#include "mail/client/folder-list/folder-list-tree.h"
#include "mail/client/notification/new-messages-monitor.h"
#include "mail/engine/api/account-information.h"
#include "mail/engine/app/tests/memory-account.h"
#include "tests/support/gtk-input.h"
#include "tests/support/log-capture.h"
#include "tests/support/main-loop.h"

namespace {

using Mirel::SpecialFolderType;
using Mirel::AppTest::MailFolder;
using Mirel::AppTest::MemoryAccount;
using Tree = FolderList::Tree;

std::shared_ptr<MemoryAccount> account(const std::string& email, int ordinal, const std::string& nickname = {}) {
  auto a = MemoryAccount::create("Other:" + email);
  a->get_information()->set_email(email);
  a->get_information()->set_ordinal(ordinal);
  if (!nickname.empty()) a->get_information()->set_nickname(nickname);
  return a;
}

// A folder at a path as the IMAP account makes them: each top-level mailbox is a root.
std::shared_ptr<MailFolder> folder(const std::shared_ptr<MemoryAccount>& a, const std::vector<std::string>& names,
                                   SpecialFolderType type = SpecialFolderType::NONE) {
  std::shared_ptr<Mirel::FolderPath> path = std::make_shared<Mirel::Fixture::Root>(names.front());
  for (size_t i = 1; i < names.size(); ++i) path = path->get_child(names[i]);
  return std::make_shared<MailFolder>(a, path, type);
}
std::shared_ptr<MailFolder> folder(const std::shared_ptr<MemoryAccount>& a, const std::string& name,
                                   SpecialFolderType type = SpecialFolderType::NONE) {
  return folder(a, std::vector<std::string>{name}, type);
}

class FolderListTest : public ::testing::Test {
 protected:
  void SetUp() override {
    Halcyra::Test::LogCapture::install(true);
    window.add(tree);
    window.show_all();
  }

  // Every row as "depth name [count] [bold]", depth first, expanded or not.
  std::vector<std::string> rows() {
    std::vector<std::string> out;
    std::function<void(const Gtk::TreeNodeChildren&, int)> walk = [&](const Gtk::TreeNodeChildren& children, int depth) {
      for (const auto& row : children) {
        std::string line = std::string(size_t(depth) * 2, ' ') + Glib::ustring(row[Tree::columns().name]).raw();
        if (int count = row[Tree::columns().count]; count > 0) line += " " + std::to_string(count);
        out.push_back(line);
        walk(row.children(), depth + 1);
      }
    };
    walk(tree.get_store()->children(), 0);
    return out;
  }
  Sidebar::TreeEntryWrapper& wrapper_of(const std::shared_ptr<Mirel::Folder>& folder) {
    auto branch = tree.get_account_branch(folder->get_account());
    auto wrapper = tree.get_wrapper(branch->get_entry_for_path(folder->get_path()));
    EXPECT_TRUE(wrapper);
    return *wrapper;
  }
  Gtk::TreeRow row_of(const std::shared_ptr<Mirel::Folder>& folder) { return *wrapper_of(folder).get_iter(); }

  struct Toolkit {
    Toolkit() { Halcyra::Test::init_gtk(); }
  } toolkit;
  Gtk::Window window;
  Tree tree;
};

TEST_F(FolderListTest, AnAccountShowsSpecialFoldersInRoleOrderThenItsOtherFoldersByPath) {
  auto ada = account("ada@example.org", 1);
  // In an order no server would choose: children before parents, roles out of order.
  std::vector<std::shared_ptr<Mirel::Folder>> folders = {
      folder(ada, std::vector<std::string>{"Work", "Reports", "2026"}), folder(ada, std::vector<std::string>{"Work", "Reports"}),
      folder(ada, "Trash", SpecialFolderType::TRASH), folder(ada, "Work"),
      folder(ada, "Sent", SpecialFolderType::SENT), folder(ada, "INBOX", SpecialFolderType::INBOX),
      folder(ada, "Amber"), folder(ada, "Junk", SpecialFolderType::SPAM),
      folder(ada, "Search", SpecialFolderType::SEARCH)};
  for (const auto& f : folders) tree.add_folder(f);
  tree.set_user_folders_root_name(ada, "Labels");
  EXPECT_EQ(rows(), (std::vector<std::string>{"<b>ada@example.org</b>", "  Inbox", "  Sent Mail", "  Spam", "  Trash",
                                              "  Labels", "    Amber", "    Work", "      Reports", "        2026"}));
  // Removing a folder takes what lies under it; a child announced again finds its parent gone and waits.
  tree.remove_folder(folders[3]);
  EXPECT_EQ(rows().back(), "    Amber");
  tree.add_folder(folders[1]);
  EXPECT_EQ(rows().back(), "    Amber");
  tree.add_folder(folders[3]);
  EXPECT_EQ(rows().back(), "      Reports");
}

// A server may give two folders one role: they rank apart by path, so the sorted section never
// takes them for one; the second shows no row, as any folder named like a sibling.
TEST_F(FolderListTest, FoldersOfOneRoleRankApartByPath) {
  auto ada = account("ada@example.org", 1);
  auto deleted = folder(ada, "Deleted", SpecialFolderType::TRASH);
  auto bin = folder(ada, "Bin", SpecialFolderType::TRASH);
  FolderList::FolderEntry a(deleted), b(bin);
  EXPECT_GT(FolderList::AccountBranch::special_folder_comparator(a, b), 0);
  EXPECT_LT(FolderList::AccountBranch::special_folder_comparator(b, a), 0);
  tree.add_folder(deleted);
  tree.add_folder(bin);
  EXPECT_EQ(rows(), (std::vector<std::string>{"<b>ada@example.org</b>", "  Trash", "  "}));
  tree.get_account_branch(ada)->reorder_all();
  EXPECT_EQ(rows(), (std::vector<std::string>{"<b>ada@example.org</b>", "  Trash", "  "}));
}

TEST_F(FolderListTest, TheInboxesSectionComesWithASecondAccountInOrdinalOrderAndGoesWithIt) {
  auto ada = account("ada@example.org", 2, "Ada"), bo = account("bo@example.org", 1, "Bo");
  auto ada_inbox = folder(ada, "INBOX", SpecialFolderType::INBOX);
  auto bo_inbox = folder(bo, "INBOX", SpecialFolderType::INBOX);
  tree.add_folder(ada_inbox);
  EXPECT_FALSE(tree.has_branch(tree.get_inboxes_branch()));
  EXPECT_FALSE(tree.select_inbox(ada));
  tree.add_folder(bo_inbox);
  ASSERT_TRUE(tree.has_branch(tree.get_inboxes_branch()));
  EXPECT_EQ(rows(), (std::vector<std::string>{"<b>Inboxes</b>", "  Bo", "  Ada", "<b>Bo</b>", "  Inbox", "  ",
                                              "<b>Ada</b>", "  Inbox", "  "}));
  // A new ordinal moves the section and re-sorts the inboxes; a new nickname renames both rows.
  ada->get_information()->set_ordinal(0);
  ada->get_information()->set_nickname(std::string("Ada L"));
  EXPECT_EQ(rows(), (std::vector<std::string>{"<b>Inboxes</b>", "  Ada L", "  Bo", "<b>Ada L</b>", "  Inbox", "  ",
                                              "<b>Bo</b>", "  Inbox", "  "}));
  std::vector<std::shared_ptr<Mirel::Folder>> selected;
  Halcyra::ScopedConnection c{tree.signal_folder_selected().connect([&](const auto& f) { selected.push_back(f); })};
  EXPECT_TRUE(tree.select_inbox(ada));
  ASSERT_EQ(selected, std::vector<std::shared_ptr<Mirel::Folder>>{ada_inbox});
  // Removing the account of the selected inbox announces no selection before the rows go (the cursor
  // then moves on to the next row).
  tree.remove_account(ada);
  ASSERT_GE(selected.size(), 2u);
  EXPECT_EQ(selected[1], nullptr);
  EXPECT_FALSE(tree.has_branch(tree.get_inboxes_branch()));
  EXPECT_EQ(rows(), (std::vector<std::string>{"<b>Bo</b>", "  Inbox", "  "}));
}

// An account's rows go one by one and the cursor steps onto the next at each: none of the account's
// own folders is announced on the way out (each would be opened on the closing account), alone or
// beside another account.
TEST_F(FolderListTest, RemovingAnAccountAnnouncesNoneOfItsOwnFolders) {
  for (const bool second : {false, true}) {
    SCOPED_TRACE(second ? "beside another account" : "alone");
    auto ada = account("ada@example.org", 1, "Ada"), bo = account("bo@example.org", 2, "Bo");
    auto inbox = folder(ada, "INBOX", SpecialFolderType::INBOX);
    for (const auto& f : {inbox, folder(ada, "Drafts", SpecialFolderType::DRAFTS),
                          folder(ada, "Sent", SpecialFolderType::SENT), folder(ada, "Work")})
      tree.add_folder(f);
    auto bo_inbox = folder(bo, "INBOX", SpecialFolderType::INBOX);
    if (second) tree.add_folder(bo_inbox);
    std::vector<std::shared_ptr<Mirel::Folder>> selected;
    Halcyra::ScopedConnection c{tree.signal_folder_selected().connect([&](const auto& f) { selected.push_back(f); })};
    tree.select_folder(inbox);
    ASSERT_EQ(selected, std::vector<std::shared_ptr<Mirel::Folder>>{inbox});
    tree.remove_account(ada);
    ASSERT_GE(selected.size(), 2u);
    EXPECT_EQ(selected[1], nullptr);
    for (size_t i = 2; i < selected.size(); ++i)
      EXPECT_TRUE(selected[i] == bo_inbox)
          << "announced after the account went: " << (selected[i] ? selected[i]->to_string() : "(none)");
    EXPECT_LE(selected.size(), 3u);
    if (second) tree.remove_account(bo);
    EXPECT_TRUE(rows().empty());
  }
}

// Two accounts alike in ordinal and name: both inboxes show, by address.
TEST_F(FolderListTest, InboxesOfAccountsAlikeInOrdinalAndNameBothShow) {
  auto one = account("one@example.org", 1, "Work"), two = account("two@example.org", 1, "Work");
  tree.add_folder(folder(two, "INBOX", SpecialFolderType::INBOX));
  tree.add_folder(folder(one, "INBOX", SpecialFolderType::INBOX));
  auto inboxes = tree.get_inboxes_branch();
  auto children = inboxes->get_children(inboxes->get_root());
  ASSERT_TRUE(children);
  ASSERT_EQ(children->size(), 2u);
  EXPECT_EQ(std::dynamic_pointer_cast<FolderList::InboxFolderEntry>(children->front())->get_account_information(),
            one->get_information());
}

TEST_F(FolderListTest, RowsShowCountsTooltipsIconsAndEscapedNames) {
  auto ada = account("ada@example.org", 1);
  auto inbox = folder(ada, "INBOX", SpecialFolderType::INBOX);
  auto trash = folder(ada, "Trash", SpecialFolderType::TRASH);
  auto drafts = folder(ada, "Drafts", SpecialFolderType::DRAFTS);
  auto sent = folder(ada, "Sent", SpecialFolderType::SENT);
  auto odd = folder(ada, "R&D <old>");
  for (const auto& f : {inbox, trash, drafts, sent, odd}) tree.add_folder(f);
  inbox->get_properties()->set_email_total(12);
  inbox->get_properties()->set_email_unread(3);
  drafts->get_properties()->set_email_total(2);
  sent->get_properties()->set_email_total(7);
  struct Case {
    std::shared_ptr<Mirel::Folder> folder;
    int count;
    const char* tooltip;
    const char* icon;
  };
  const Case cases[] = {{inbox, 3, "12 messages, 3 unread", "mail-inbox"},
                        {trash, 0, "0 messages", "user-trash"},
                        {drafts, 2, "2 messages", "folder-documents"},
                        {sent, 0, "7 messages", "mail-sent"},
                        {odd, 0, "0 messages", "folder-tag"}};
  for (const auto& c : cases) {
    auto row = row_of(c.folder);
    EXPECT_EQ(int(row[Tree::columns().count]), c.count) << c.tooltip;
    EXPECT_EQ(Glib::ustring(row[Tree::columns().tooltip]), c.tooltip);
    EXPECT_EQ(Glib::ustring(row[Tree::columns().icon]), c.icon) << c.tooltip;
  }
  inbox->get_properties()->set_email_unread(1);
  inbox->get_properties()->set_email_total(1);
  EXPECT_EQ(Glib::ustring(row_of(inbox)[Tree::columns().tooltip]), "1 message, 1 unread");
  // The trash fills.
  trash->get_properties()->set_email_total(1);
  EXPECT_EQ(Glib::ustring(row_of(trash)[Tree::columns().icon]), "user-trash-full");
  EXPECT_EQ(Glib::ustring(row_of(odd)[Tree::columns().name]), "R&amp;D &lt;old&gt;");
  // Headers carry no icon.
  EXPECT_EQ(Glib::ustring((*tree.get_store()->children().begin())[Tree::columns().icon]), "");
}

// New mail marks the folder bold under its account and in the inboxes section; the mark goes with it.
TEST_F(FolderListTest, NewMailMakesTheInboxBold) {
  auto ada = account("ada@example.org", 1, "Ada"), bo = account("bo@example.org", 2, "Bo");
  auto inbox = folder(ada, "INBOX", SpecialFolderType::INBOX);
  tree.add_folder(inbox);
  tree.add_folder(folder(bo, "INBOX", SpecialFolderType::INBOX));
  auto monitor = NewMessagesMonitor::create();
  tree.set_new_messages_monitor(monitor);
  monitor->add_folder(inbox);
  monitor->signal_new_messages_arrived().emit(inbox, 1, 1);
  EXPECT_EQ(Glib::ustring(row_of(inbox)[Tree::columns().name]), "<b>Inbox</b>");
  auto inbox_row = *tree.get_wrapper(tree.get_inboxes_branch()->get_entry_for_account(ada))->get_iter();
  EXPECT_EQ(Glib::ustring(inbox_row[Tree::columns().name]), "<b>Ada</b>");
  monitor->signal_new_messages_retired().emit(inbox, 0);
  EXPECT_EQ(Glib::ustring(row_of(inbox)[Tree::columns().name]), "Inbox");
  EXPECT_EQ(Glib::ustring(inbox_row[Tree::columns().name]), "Ada");
}

// Selecting a folder row reports it; removing the selected folder reports none before the row goes.
TEST_F(FolderListTest, SelectionIsReportedAndClearedBeforeTheRowGoes) {
  auto ada = account("ada@example.org", 1);
  auto inbox = folder(ada, "INBOX", SpecialFolderType::INBOX);
  auto work = folder(ada, "Work");
  tree.add_folder(inbox);
  tree.add_folder(work);
  std::vector<std::pair<std::shared_ptr<Mirel::Folder>, bool>> selected;
  Halcyra::ScopedConnection c{tree.signal_folder_selected().connect(
      [&](const auto& f) { selected.emplace_back(f, f && tree.get_account_branch(ada)->get_entry_for_path(f->get_path())); })};
  tree.select_folder(work);
  tree.select_folder(work);
  ASSERT_EQ(selected.size(), 1u);
  EXPECT_EQ(selected[0].first, work);
  // The window may refuse: the cursor stays and nothing is reported.
  tree.set_can_switch([] { return false; });
  tree.select_folder(inbox);
  EXPECT_EQ(selected.size(), 1u);
  EXPECT_TRUE(tree.is_selected(tree.get_account_branch(ada)->get_entry_for_path(work->get_path())));
  tree.set_can_switch({});
  tree.remove_folder(inbox);
  EXPECT_EQ(selected.size(), 1u);
  tree.remove_folder(work);
  ASSERT_EQ(selected.size(), 2u);
  EXPECT_EQ(selected[1].first, nullptr);
  EXPECT_FALSE(selected[1].second);
}

// A right click on the spam or trash row shows a menu of its one action; other rows show none.
TEST_F(FolderListTest, SpamAndTrashRowsHaveTheirOneItemMenu) {
  GtkActionGroup* actions = gtk_action_group_new("window");
  for (auto [name, label] : {std::pair{"MirelEmptySpam", "Empty _Spam\u2026"}, {"MirelEmptyTrash", "Empty _Trash\u2026"}}) {
    GtkAction* action = gtk_action_new(name, label, nullptr, nullptr);
    gtk_action_group_add_action(actions, action);
    g_object_unref(action);
  }
  tree.set_actions(actions);
  auto ada = account("ada@example.org", 1);
  auto spam = folder(ada, "Junk", SpecialFolderType::SPAM), trash = folder(ada, "Trash", SpecialFolderType::TRASH);
  auto work = folder(ada, "Work");
  for (const auto& f : {spam, trash, work}) tree.add_folder(f);
  tree.expand_to_entry(tree.get_account_branch(ada)->get_entry_for_path(work->get_path()));
  ASSERT_TRUE(Halcyra::Test::run_until([&] { Gtk::TreePath s, e; return tree.get_visible_range(s, e); }));
  auto right_click = [&](const std::shared_ptr<Mirel::Folder>& f) {
    Gdk::Rectangle cell;
    tree.get_cell_area(wrapper_of(f).get_path(), *tree.get_column(0), cell);
    GdkEvent* event = gdk_event_new(GDK_BUTTON_PRESS);
    event->button.window = GDK_WINDOW(g_object_ref(tree.get_bin_window()->gobj()));
    event->button.send_event = TRUE;
    event->button.x = cell.get_x() + 20;
    event->button.y = cell.get_y() + cell.get_height() / 2;
    event->button.button = 3;
    gdk_event_set_device(event, gdk_seat_get_pointer(gdk_display_get_default_seat(gdk_display_get_default())));
    gtk_main_do_event(event);
    gdk_event_free(event);
    auto* menu = tree.get_entry_context_menu();
    std::vector<std::string> labels;
    if (menu)
      for (auto* child : menu->get_children())
        if (auto* item = dynamic_cast<Gtk::MenuItem*>(child)) labels.push_back(item->get_label());
    if (menu) menu->popdown();
    return labels;
  };
  EXPECT_EQ(right_click(spam), std::vector<std::string>{"Empty _Spam\u2026"});
  EXPECT_EQ(right_click(trash), std::vector<std::string>{"Empty _Trash\u2026"});
  tree.set_actions(nullptr);
  EXPECT_EQ(right_click(work), std::vector<std::string>{"Empty _Trash\u2026"}) << "the last menu stays";
  g_object_unref(actions);
}

}  // namespace
