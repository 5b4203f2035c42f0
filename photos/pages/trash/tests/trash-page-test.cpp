// The trash in the library window: the entry's icon and drops, the page that follows the trash,
// restoring through the undo history, and the deletions that ask first, naming the files they delete.
#include <giomm/themedicon.h>

#include "photos/commands/media-property-commands.h"
#include "photos/library/library-trash-sidebar-entry.h"
#include "photos/pages/trash/tests/library-window-fixture.h"
#include "photos/pages/trash/trash-page.h"

namespace {

using Strings = std::vector<std::string>;

class Trash : public LibraryWindowTest::Window {
 protected:
  LibraryTrashSidebarEntry& entry() { return *window->get_library_branch()->get_trash_entry(); }
  static std::string name_of(const SidebarIcon& icon) {
    auto themed = Glib::RefPtr<Gio::ThemedIcon>::cast_dynamic(icon);
    return themed ? std::string(*themed->get_names().begin()) : "";
  }
  std::string icon() { return name_of(entry().get_sidebar_icon()); }
  TrashPage& page() { return dynamic_cast<TrashPage&>(entry().get_page()); }
  bool sensitive(const std::string& action) { return page().get_action(action)->is_sensitive(); }
  bool exists(const std::string& name) { return file(name)->query_exists(); }
};

TEST_F(Trash, ThePageFollowsTheTrashAndRestoresTheSelectionInOneUndoableCommand) {
  jpeg("a.jpg");
  jpeg("b.jpg");
  jpeg("c.jpg");
  row("a.jpg"), row("b.jpg"), row("c.jpg");
  open();
  // Trashed media leave the collection: the test keeps them.
  const auto a = photo_named("a.jpg"), b = photo_named("b.jpg"), c = photo_named("c.jpg");
  EXPECT_TRUE(in_sidebar(entry()));
  EXPECT_EQ(icon(), "user-trash");
  std::vector<std::string> icons;
  Halcyra::ScopedConnection changed(
      sigc::connection(entry().signal_sidebar_icon_changed().connect([&](const SidebarIcon& i) { icons.push_back(name_of(i)); })));

  // Media dropped on the entry go to the trash with one command; the icon follows at once.
  EXPECT_TRUE(entry().internal_drop_received({a, b}));
  EXPECT_EQ(icon(), "user-trash-full");
  ASSERT_FALSE(icons.empty());
  EXPECT_EQ(icons.back(), "user-trash-full");
  EXPECT_EQ(history(), Strings{"Move Photos to Trash"});

  choose(entry());
  ASSERT_EQ(window->get_current_page(), &page());
  EXPECT_EQ(titles(page()), (Strings{"a.jpg", "b.jpg"}));
  c->trash();
  EXPECT_EQ(titles(page()), (Strings{"a.jpg", "b.jpg", "c.jpg"}));
  EXPECT_TRUE(AppWindow::get_common_action("CommonEmptyTrash")->is_sensitive());

  // Nothing selected: neither restoring nor deleting is offered.
  Halcyra::Test::drain_main_loop();
  EXPECT_FALSE(sensitive("Restore"));
  EXPECT_FALSE(sensitive("Delete"));
  Gtk::Button* restore = toolbar_button("_Restore Selection");
  ASSERT_TRUE(restore);
  ASSERT_TRUE(toolbar_button("_Delete Selection"));
  Gtk::Button* empty = toolbar_button("_Empty Trash");
  ASSERT_TRUE(empty);
  EXPECT_TRUE(empty->get_style_context()->has_class("destructive-action"));

  page().get_view()->unselect_all();
  page().get_view()->select_marked(*page().get_view()->mark_many(
      {page().get_view()->get_view_for_source(*a), page().get_view()->get_view_for_source(*c)}));
  Halcyra::Test::drain_main_loop();
  EXPECT_TRUE(sensitive("Restore"));
  EXPECT_TRUE(sensitive("Delete"));
  press(*restore);
  EXPECT_EQ(titles(page()), Strings{"b.jpg"});
  EXPECT_FALSE(a->is_trashed());
  EXPECT_FALSE(c->is_trashed());
  EXPECT_EQ(history(), (Strings{"Move Photos to Trash", "Restore Photos from Trash"}));

  // One undo puts both back.
  AppWindow::get_command_manager()->undo();
  EXPECT_EQ(titles(page()), (Strings{"a.jpg", "b.jpg", "c.jpg"}));

  // With everything restored the page says so on the window's welcome page, and the icon is empty.
  for (const auto& id : {a, b, c}) id->untrash();
  EXPECT_EQ(icon(), "user-trash");
  EXPECT_FALSE(AppWindow::get_common_action("CommonEmptyTrash")->is_sensitive());
  EXPECT_EQ(page().get_view_empty_message(), "Trash is empty");
  ASSERT_TRUE(window->get_welcome_page());
}

// Both deletions: the selection from the page, and the whole trash from the window's action.
TEST_F(Trash, DeletingFilesAsksFirstNamingHowManyFilesGoAndCancelKeepsEverything) {
  jpeg("a.jpg");
  jpeg("b.jpg");
  jpeg("b-edited.jpg");
  jpeg("c.jpg");
  row("a.jpg");
  const PhotoID b_id = row("b.jpg");
  row("c.jpg");
  editable(b_id, "b-edited.jpg", 100);
  open();
  const auto a = photo_named("a.jpg"), b = photo_named("b.jpg"), c = photo_named("c.jpg");
  for (const auto& id : {a, b, c}) id->trash();
  choose(entry());
  AppWindow::get_command_manager()->execute(std::make_shared<FlagUnflagCommand>(MediaSourceList{a}, true));

  // The selection: two photos, three files (b's editable copy too).
  page().get_view()->select_marked(*page().get_view()->mark_many(
      {page().get_view()->get_view_for_source(*a), page().get_view()->get_view_for_source(*b)}));
  Halcyra::Test::drain_main_loop();
  auto& cancelled = answer_next("_Cancel");
  page().activate_action("Delete");
  EXPECT_EQ(cancelled.text.rfind("Delete\n", 0), 0u) << cancelled.text;
  EXPECT_NE(cancelled.text.find("This will delete 3 files from disk"), std::string::npos) << cancelled.text;
  EXPECT_TRUE(exists("a.jpg") && exists("b.jpg") && exists("b-edited.jpg"));
  EXPECT_EQ(titles(page()), (Strings{"a.jpg", "b.jpg", "c.jpg"}));

  auto& deleted = answer_next("_Delete");
  page().activate_action("Delete");
  EXPECT_EQ(deleted.visible_buttons, (Strings{"_Cancel", "_Delete"}));
  EXPECT_FALSE(exists("a.jpg") || exists("b.jpg") || exists("b-edited.jpg"));
  EXPECT_TRUE(exists("c.jpg"));
  EXPECT_EQ(titles(page()), Strings{"c.jpg"});
  EXPECT_FALSE(photos->fetch(a->get_photo_id()));

  // Emptying the trash: one file left to name; cancelled, nothing changes, not even the history.
  AppWindow::get_command_manager()->execute(std::make_shared<FlagUnflagCommand>(MediaSourceList{c}, true));
  auto& kept = answer_next("_Cancel");
  AppWindow::get_common_action("CommonEmptyTrash")->activate();
  EXPECT_EQ(kept.text.rfind("Empty Trash\n", 0), 0u) << kept.text;
  EXPECT_NE(kept.text.find("This will delete 1 file from disk, originals imported in place included, and clear the "
                           "undo history."),
            std::string::npos)
      << kept.text;
  EXPECT_TRUE(exists("c.jpg"));
  EXPECT_TRUE(AppWindow::get_command_manager()->can_undo());

  answer_next("_Delete");
  ASSERT_TRUE(toolbar_button("_Empty Trash"));
  press(*toolbar_button("_Empty Trash"));
  EXPECT_FALSE(exists("c.jpg"));
  EXPECT_EQ(titles(page()), Strings{});
  EXPECT_FALSE(AppWindow::get_command_manager()->can_undo());
  EXPECT_EQ(icon(), "user-trash");
}

}  // namespace
