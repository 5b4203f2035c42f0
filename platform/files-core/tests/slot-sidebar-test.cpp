// The slot base over a real folder, and the sidebar base's store of places.
#include <glib/gstdio.h>
#include <gtest/gtest.h>
#include <gtk/gtk.h>
#include <gtkmm/main.h>
#include <unistd.h>

#include <giomm/themedicon.h>

#include "platform/files-core/gtk/gof-abstract-slot.h"
#include "platform/files-core/gtk/vindle-abstract-sidebar.h"
#include "platform/files-core/tests/folder-fixture.h"
#include "tests/support/main-loop.h"

using FilesCoreTest::make_folder;
using FilesCoreTest::write_file;

TEST(AbstractSlot, FollowsItsDirectoryAndFindsTheFilesItHolds) {
  gtk_init(nullptr, nullptr);
  Gtk::Main::init_gtkmm_internals();
  const std::string dir = make_folder("slot");
  write_file(dir + "/a.txt", "a");
  const std::string other = make_folder("elsewhere");
  write_file(other + "/b.txt", "b");

  GOF::AbstractSlot slot;
  EXPECT_FALSE(slot.get_location());
  EXPECT_EQ(slot.get_uri(), "");
  EXPECT_FALSE(slot.lookup_file_info(Gio::File::create_for_path(dir + "/a.txt")));

  auto directory = GOF::DirectoryAsync::from_gfile(Gio::File::create_for_path(dir));
  slot.set_directory(directory);
  EXPECT_TRUE(slot.get_location()->equal(Gio::File::create_for_path(dir)));
  EXPECT_EQ(slot.get_uri(), directory->get_uri());
  EXPECT_EQ(slot.get_file(), directory->get_file());
  EXPECT_EQ(slot.get_root_uri(), directory->get_uri());
  EXPECT_EQ(slot.get_tip_uri(), directory->get_uri());
  EXPECT_EQ(slot.get_current_slot(), &slot);
  EXPECT_EQ(slot.get_content_box().get_orientation(), Gtk::ORIENTATION_VERTICAL);

  bool done = false;
  sigc::connection c = directory->signal_done_loading().connect([&] { done = true; });
  directory->init();
  ASSERT_TRUE(Halcyra::Test::run_until([&] { return done; }));
  c.disconnect();
  auto info = slot.lookup_file_info(Gio::File::create_for_path(dir + "/a.txt"));
  ASSERT_TRUE(info);
  EXPECT_EQ(info->get_name(), "a.txt");
  EXPECT_FALSE(slot.lookup_file_info(Gio::File::create_for_path(other + "/b.txt")));
  EXPECT_FALSE(slot.lookup_file_info(Gio::File::create_for_path(dir + "/missing")));

  slot.set_directory(nullptr);
  EXPECT_FALSE(slot.get_file());
}

TEST(AbstractSlot, AMissingFolderCanBeMadeBelowAWritableLocalFolderOnly) {
  gtk_init(nullptr, nullptr);
  Gtk::Main::init_gtkmm_internals();
  const std::string dir = make_folder("create");
  write_file(dir + "/plain.txt");
  g_mkdir((dir + "/locked").c_str(), 0555);
  struct Case {
    std::string location;
    bool can;
  } cases[] = {
      {dir + "/new", true},
      {dir + "/new/deeper/still", true},
      {dir, true},
      {dir + "/plain.txt/new", false},
      {dir + "/plain.txt", false},
      // Root may write anywhere.
      {dir + "/locked/new", geteuid() == 0},
  };
  for (const auto& c : cases) {
    GOF::AbstractSlot slot;
    slot.set_directory(GOF::DirectoryAsync::from_gfile(Gio::File::create_for_path(c.location)));
    EXPECT_EQ(slot.get_can_create(), c.can) << c.location;
  }
  GOF::AbstractSlot remote;
  remote.set_directory(GOF::DirectoryAsync::from_gfile(Gio::File::create_for_uri("sftp://example.invalid/new")));
  EXPECT_FALSE(remote.get_can_create());
  GOF::AbstractSlot none;
  EXPECT_FALSE(none.get_can_create());
}

TEST(AbstractSidebar, TheStoreHasThePlaceColumnsAndRowsGetTheirDerivedFlags) {
  gtk_init(nullptr, nullptr);
  Gtk::Main::init_gtkmm_internals();
  Gtk::Window window;
  Vindle::AbstractSidebar sidebar(&window);
  EXPECT_EQ(sidebar.get_window(), &window);
  auto store = sidebar.get_store();
  ASSERT_EQ(store->get_n_columns(), Vindle::AbstractSidebar::N_COLUMNS);
  const std::pair<int, GType> types[] = {
      {0, G_TYPE_STRING},  {1, G_TYPE_STRING},  {2, G_TYPE_DRIVE},    {3, G_TYPE_VOLUME},  {4, G_TYPE_MOUNT},
      {5, G_TYPE_INT},     {6, G_TYPE_ICON},    {7, G_TYPE_UINT},     {8, G_TYPE_BOOLEAN}, {12, G_TYPE_BOOLEAN},
      {13, G_TYPE_STRING}, {14, G_TYPE_ICON},   {15, G_TYPE_BOOLEAN}, {17, G_TYPE_UINT},   {18, G_TYPE_UINT64},
      {19, G_TYPE_UINT64}, {20, G_TYPE_POINTER}};
  // The toolkit stores 64-bit counts as its own same-sized type; what a renderer binds to converts.
  for (auto [column, type] : types)
    EXPECT_TRUE(g_value_type_transformable(store->get_column_type(column), type))
        << column << " " << g_type_name(store->get_column_type(column));
  EXPECT_TRUE(sidebar.get_content_box().is_ancestor(sidebar));

  const auto& c = Vindle::AbstractSidebar::columns();
  auto category = sidebar.add_place(Vindle::PlaceType::PERSONAL_CATEGORY, nullptr, "Personal", {}, "", {}, {}, {}, 0,
                                    "Your common places and bookmarks");
  auto icon = Gio::ThemedIcon::create("user-bookmarks");
  auto bookmark = sidebar.add_place(Vindle::PlaceType::BOOKMARK, &category, "Music", icon, "file:///music", {}, {},
                                    {}, 3, "/music");
  EXPECT_EQ(store->children().size(), 1u);
  EXPECT_EQ(bookmark->parent(), category);
  struct Row {
    Gtk::TreeModel::iterator it;
    bool bookmark, category;
  } rows[] = {{category, false, true}, {bookmark, true, false}};
  for (const auto& r : rows) {
    auto row = *r.it;
    EXPECT_EQ(bool(row[c.is_bookmark]), r.bookmark);
    EXPECT_EQ(bool(row[c.is_category]), r.category);
    EXPECT_EQ(bool(row[c.not_category]), !r.category);
    EXPECT_FALSE(bool(row[c.eject]));
    EXPECT_TRUE(bool(row[c.no_eject]));
  }
  EXPECT_EQ(Glib::ustring((*bookmark)[c.uri]), "file:///music");
  EXPECT_EQ(guint((*bookmark)[c.index]), 3u);
  EXPECT_EQ(Glib::RefPtr<Gio::Icon>((*bookmark)[c.icon]), icon);
  EXPECT_EQ(int((*bookmark)[c.row_type]), 2);
}
