// The bookmarks in the dock entry's quicklist, in this process's application on the case's bus.
#include <glibmm/miscutils.h>
#include <gtest/gtest.h>
#include <libdbusmenu-glib/menuitem.h>
#include <unity.h>

#include <string>
#include <vector>

#include "files/src/application.h"
#include "files/src/tests/application-end.h"
#include "files/src/quicklist-handler.h"
#include "files/src/view/view-container.h"
#include "files/src/view/window.h"
#include "platform/files-core/core/vindle-bookmark-list.h"
#include "tests/support/gtk-input.h"
#include "tests/support/main-loop.h"
#include "tests/support/test-env.h"

namespace {

// Drives bookmark changes through the shared bookmark list and checks the menu items that reach
// the launcher entry, with no dock involved. SetUp registers the application before it takes the
// single entry from the quicklist handler; the helpers then walk that entry's menu afresh on each
// call, so a test sees its state at that moment. Activating an item directly stands in for a
// user's choice in the dock.
class Quicklist : public ::testing::Test {
 protected:
  void SetUp() override {
    Halcyra::Test::init_gtk();
    application = Vindle::Application::create();
    application->register_application();
    root = Halcyra::Test::make_temp_subdir("marks");
    // B gets no folder, which is what makes its bookmark a missing one in the test.
    for (const char* sub : {"/A", "/C", "/D"}) g_mkdir_with_parents((root + sub).c_str(), 0700);
    auto& entries = Vindle::QuicklistHandler::get_singleton().launcher_entries;
    // A fatal check, because front() on an empty list is undefined; gtest then skips the test body
    // but still runs TearDown.
    ASSERT_EQ(entries.size(), 1u);
    entry = entries.front()->entry;
  }
  void TearDown() override { FilesTest::end_application(application); }
  std::string uri(const std::string& sub) { return Gio::File::create_for_path(root + sub)->get_uri(); }
  // The pointers are borrowed from the menu, so fetch them again after a bookmark change instead
  // of keeping them.
  std::vector<DbusmenuMenuitem*> items() {
    std::vector<DbusmenuMenuitem*> found;
    for (GList* l = dbusmenu_menuitem_get_children(unity_launcher_entry_get_quicklist(entry)); l; l = l->next)
      found.push_back(DBUSMENU_MENUITEM(l->data));
    return found;
  }
  std::vector<std::string> labels() {
    std::vector<std::string> found;
    for (auto* item : items())
      found.emplace_back(dbusmenu_menuitem_property_get(item, DBUSMENU_MENUITEM_PROP_LABEL));
    return found;
  }

  std::string root;
  Glib::RefPtr<Vindle::Application> application;
  UnityLauncherEntry* entry = nullptr;
};

TEST_F(Quicklist, EveryBookmarkThatMayExistIsThereOnceAndOpensAWindow) {
  auto& bookmarks = Vindle::BookmarkList::get_instance();
  // B is known to be gone: it gets no item.
  bookmarks.insert_uris({uri("/A"), uri("/B"), uri("/C")}, 0);
  EXPECT_EQ(labels(), (std::vector<std::string>{"A", "C"}));
  // Each change replaces the items.
  bookmarks.insert_uri_at_end(uri("/D"));
  // With D appended and A deleted, C and D remain in that order, and B still has no item.
  bookmarks.delete_items_with_uri(uri("/A"));
  EXPECT_EQ(labels(), (std::vector<std::string>{"C", "D"}));

  // Choosing an item opens a window on its folder.
  dbusmenu_menuitem_handle_event(items().back(), DBUSMENU_MENUITEM_EVENT_ACTIVATED, nullptr, 0);
  auto windows = application->get_file_windows();
  // Fatal, since the lines below dereference the first window and its tab.
  ASSERT_EQ(windows.size(), 1u);
  ASSERT_NE(windows.front()->get_current_tab(), nullptr);
  EXPECT_EQ(windows.front()->get_current_tab()->get_uri(), uri("/D"));
}

}  // namespace
