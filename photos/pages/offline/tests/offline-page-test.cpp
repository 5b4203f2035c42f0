// The missing-files page in the library window: the entry shows only while something is offline, the
// page follows the offline bins, and removing from the library asks first and never touches a file.
#include "photos/library/library-offline-sidebar-entry.h"
#include "photos/pages/offline/offline-page.h"
#include "photos/pages/trash/tests/library-window-fixture.h"

namespace {

using Strings = std::vector<std::string>;

class Offline : public LibraryWindowTest::Window {
 protected:
  LibraryOfflineSidebarEntry& entry() { return *window->get_library_branch()->get_offline_entry(); }
  OfflinePage& page() { return dynamic_cast<OfflinePage&>(entry().get_page()); }
};

TEST_F(Offline, TheEntryShowsWhileItemsAreMissingAndRemovingThemKeepsEveryFile) {
  jpeg("a.jpg");
  jpeg("b.jpg");
  jpeg("c.jpg");
  row("a.jpg"), row("b.jpg"), row("c.jpg");
  open();
  const auto a = photo_named("a.jpg"), b = photo_named("b.jpg"), c = photo_named("c.jpg");
  EXPECT_FALSE(in_sidebar(entry()));

  a->mark_offline();
  b->mark_offline();
  EXPECT_TRUE(in_sidebar(entry()));
  EXPECT_EQ(LibraryOfflineSidebarEntry::get_total_offline(), 2);
  choose(entry());
  ASSERT_EQ(window->get_current_page(), &page());
  EXPECT_EQ(page().get_page_name(), "Missing Files");
  EXPECT_EQ(titles(page()), (Strings{"a.jpg", "b.jpg"}));
  EXPECT_FALSE(page().get_action("RemoveFromLibrary")->is_sensitive());

  // A file found again leaves the page.
  b->mark_online();
  EXPECT_EQ(titles(page()), Strings{"a.jpg"});
  b->mark_offline();

  select(page(), a);
  EXPECT_TRUE(page().get_action("RemoveFromLibrary")->is_sensitive());
  auto& cancelled = answer_next("_Cancel");
  page().activate_action("RemoveFromLibrary");
  EXPECT_NE(cancelled.text.find("This will remove the photo from the library.  Continue?"), std::string::npos)
      << cancelled.text;
  EXPECT_EQ(titles(page()), (Strings{"a.jpg", "b.jpg"}));

  answer_next("_Remove");
  page().activate_action("RemoveFromLibrary");
  EXPECT_EQ(titles(page()), Strings{"b.jpg"});
  EXPECT_FALSE(photos->fetch(a->get_photo_id()));
  EXPECT_TRUE(file("a.jpg")->query_exists()) << "removing from the library keeps the file";
  EXPECT_TRUE(in_sidebar(entry()));

  // The last one gone, the entry goes too and the window falls back to the photos.
  select(page(), b);
  answer_next("_Remove");
  page().activate_action("RemoveFromLibrary");
  EXPECT_TRUE(file("b.jpg")->query_exists());
  EXPECT_FALSE(in_sidebar(entry()));
  EXPECT_EQ(titles(window->get_library_branch()->get_photos_entry()->get_page()), Strings{"c.jpg"});
}

}  // namespace
