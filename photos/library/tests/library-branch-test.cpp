// The Library section on a real library: which entries it shows for what the library holds, in
// their fixed order, and the flagging drop on "Flagged".
#include "photos/commands/command-manager.h"
#include "photos/library-photo/tests/library-fixture.h"
#include "photos/library/library-branch.h"
#include "photos/windows/tests/test-window.h"
#include "tests/support/gtk-input.h"

namespace {

using Lines = std::vector<std::string>;

// Each case builds its LibraryBranch itself, after load(), so the branch starts from a library
// that is already filled; later changes must reach it through the media's own signals.
class LibraryBranchTest : public LibraryTest::Library {
 protected:
  // Names come in the branch's child order and are not sorted, so comparing them checks places as
  // well as presence. When the branch gives no children, the list is empty.
  Lines shown(LibraryBranch& branch) {
    Lines names;
    if (auto children = branch.get_children(*branch.get_root()))
      for (const auto& e : *children) names.push_back(e->get_sidebar_name());
    return names;
  }
  // Null when the id is not among the library's photos or the media is of another type.
  std::shared_ptr<LibraryPhoto> photo(PhotoID id) {
    return std::dynamic_pointer_cast<LibraryPhoto>(photos->fetch(id));
  }
};

TEST_F(LibraryBranchTest, AnEmptyLibraryShowsTheAlwaysPresentEntriesOnly) {
  load();
  LibraryBranch branch;
  EXPECT_EQ(branch.get_root()->get_sidebar_name(), "Library");
  EXPECT_TRUE(branch.is_startup_open_grouping());
  EXPECT_EQ(shown(branch), (Lines{"Photos", "Raw Photos", "Trash"}));
  EXPECT_FALSE(branch.get_videos_entry()->get_visible());
  EXPECT_FALSE(branch.get_flagged_entry()->get_visible());
  EXPECT_FALSE(branch.get_last_imported_entry()->get_visible());
}

TEST_F(LibraryBranchTest, FlaggedComesAndGoesAtItsPlaceWithTheFlaggedMedia) {
  const PhotoID first = row("a.jpg"), second = row("b.jpg");
  load();
  LibraryBranch branch;
  // The rows carry an import: the last import shows.
  EXPECT_EQ(shown(branch), (Lines{"Photos", "Raw Photos", "Last Import", "Trash"}));

  // Counting the flagged photos shows when the entry may change: 0 to 1 adds it, 1 to 2 and 2 to 1
  // are silent, 1 to 0 removes it. Four flag changes therefore leave two records.
  Lines changes;
  branch.signal_entry_added().connect([&](const auto& e) { changes.push_back("+" + e->get_sidebar_name()); });
  branch.signal_entry_removed().connect([&](const auto& e) { changes.push_back("-" + e->get_sidebar_name()); });
  photo(first)->mark_flagged();
  EXPECT_EQ(shown(branch), (Lines{"Photos", "Raw Photos", "Flagged", "Last Import", "Trash"}));
  photo(second)->mark_flagged();
  photo(first)->mark_unflagged();
  EXPECT_EQ(changes, (Lines{"+Flagged"}));
  photo(second)->mark_unflagged();
  EXPECT_EQ(shown(branch), (Lines{"Photos", "Raw Photos", "Last Import", "Trash"}));
  EXPECT_EQ(changes, (Lines{"+Flagged", "-Flagged"}));

  // A value set again is no change.
  int signals = 0;
  // Both photos are unflagged by now and the entry is hidden, so set_visible(false) repeats the
  // value it has.
  branch.get_flagged_entry()->signal_visibility_changed().connect([&](bool) { ++signals; });
  branch.get_flagged_entry()->set_visible(false);
  EXPECT_EQ(signals, 0);
}

TEST_F(LibraryBranchTest, DroppingPhotosOnFlaggedFlagsThemAllWithOneUndoableCommand) {
  Halcyra::Test::init_gtk();
  const PhotoID ids[] = {row("a.jpg"), row("b.jpg"), row("c.jpg")};
  load();
  PhotosWindowsTest::TestWindow window;
  LibraryBranch branch;
  std::vector<std::shared_ptr<MediaSource>> media;
  for (PhotoID id : ids) media.push_back(photo(id));

  EXPECT_TRUE(branch.get_flagged_entry()->internal_drop_received(media));
  for (PhotoID id : ids) EXPECT_TRUE(photo(id)->is_flagged());
  EXPECT_EQ(shown(branch), (Lines{"Photos", "Raw Photos", "Flagged", "Last Import", "Trash"}));
  auto manager = AppWindow::get_command_manager();
  ASSERT_TRUE(manager->get_undo_description());
  EXPECT_EQ(manager->get_undo_description()->get_name(), "Flag");

  // A single undo must clear all three flags and leave nothing to undo. Had the drop made a
  // command for each photo, two flags and a description would remain.
  manager->undo();
  for (PhotoID id : ids) EXPECT_FALSE(photo(id)->is_flagged());
  EXPECT_FALSE(manager->get_undo_description());
  EXPECT_EQ(shown(branch), (Lines{"Photos", "Raw Photos", "Last Import", "Trash"}));
  // A default-built SelectionData carries no data, and the entry must refuse it.
  EXPECT_FALSE(branch.get_flagged_entry()->internal_drop_received_arbitrary(Gtk::SelectionData()));
}

}  // namespace
