// The Tags section on a real library, driven through what the sidebar asks of its entries: the tree
// it shows for the library's tags, renames, deletes, drops of photos and of dragged tags, each an
// undoable command of the window, and the tag page with its photos and actions.
#include <gtkmm/clipboard.h>
#include <gtkmm/menuitem.h>

#include "photos/commands/command-manager.h"
#include "photos/dialogs/tests/answer-dialog.h"
#include "photos/library-photo/tests/library-fixture.h"
#include "photos/library/tags-branch.h"
#include "photos/pages/media/tests/media-page-fixture.h"
#include "photos/pages/tag/sidebar-renaming.h"
#include "photos/pages/tag/tag-page.h"
#include "tests/support/gtk-input.h"

namespace {

using Lines = std::vector<std::string>;

// Selection data as a drop delivers it, through a selection of the test's own.
Gtk::SelectionData selection_data(const std::string& type,
                                  const std::function<void(Gtk::SelectionData&)>& fill) {
  // A SelectionData with contents comes from a selection, so the data makes a round trip: offered
  // here under one type, then asked back. The secondary selection leaves the user's clipboard
  // alone.
  auto clipboard = Gtk::Clipboard::get(GDK_SELECTION_SECONDARY);
  // `fill` is copied into the callback, which runs when the contents are asked for. There is
  // nothing to free when the selection is cleared.
  clipboard->set(
      {Gtk::TargetEntry(type)}, [fill](Gtk::SelectionData& data, guint) { fill(data); }, [] {});
  return clipboard->wait_for_contents(type);
}

Gtk::SelectionData bytes(const std::string& type, const std::string& text) {
  // Capturing by reference is enough, since the data has been filled in and fetched by the time
  // selection_data() returns. The 8 is the size of a unit in bits, so the text goes over byte by
  // byte.
  return selection_data(type, [&](Gtk::SelectionData& data) {
    data.set(type, 8, reinterpret_cast<const guint8*>(text.data()), int(text.size()));
  });
}

// Fixture for the tags: a test first calls load_with_tags(), as window, branch and manager are
// null until then. Tags are named by path, "/A/B" for B under A, or by a plain name when flat,
// such as "Z".
class TagsBranchTest : public LibraryTest::Library {
 protected:
  // The library is not loaded here, because each test's tags have to be in the database first.
  void SetUp() override {
    Library::SetUp();
    Halcyra::Test::init_gtk();
  }
  // Tag rows stored before loading arrive in one batch.
  void load_with_tags(const Lines& names, int photo_count = 0) {
    for (int i = 0; i < photo_count; ++i) row("p" + std::to_string(i) + ".jpg");
    for (const auto& name : names) {
      // Added under a passing name and renamed by its id, all before load(), so the library only
      // ever sees the final name: "/A/B" goes in as "stored /A/B".
      TagRow r = TagTable::get_instance()->add("stored " + name);
      TagTable::get_instance()->rename(r.tag_id, name);
    }
    // The branch is made after loading, so it has to build its tree from tags that already exist.
    load();
    window = std::make_unique<MediaPageTest::PageHost>();
    branch = std::make_unique<TagsBranch>();
    manager = AppWindow::get_command_manager();
  }
  // The branch as the tree shows it: "name(children)".
  std::string tree(SidebarEntry* entry = nullptr) {
    // Null stands for the root, whose own name is left out. Each level is joined with spaces and
    // nested in brackets: "/A", "/A/B", "/A/B/C" and "Z" give "A(B(C)) Z".
    SidebarEntry& at = entry ? *entry : *branch->get_root();
    std::string text = entry ? at.get_sidebar_name() : "";
    // A leaf has null for its children and prints as a bare name. An empty list would print "A()",
    // so the tests also notice a tag that lost its last child but kept its list.
    if (auto children = branch->get_children(at)) {
      std::string inner;
      for (const auto& child : *children) inner += (inner.empty() ? "" : " ") + tree(child.get());
      text += entry ? "(" + inner + ")" : inner;
    }
    return text;
  }
  std::shared_ptr<Tag> tag(const std::string& path) { return Tag::global()->fetch_by_name(path, false); }
  std::shared_ptr<TagsSidebarEntry> entry(const std::string& path) {
    // The path must name an existing tag, as the result is used unchecked; after a rename or a
    // move that means the new path.
    return branch->get_entry_for_tag(*tag(path));
  }
  TagsGrouping& header() { return dynamic_cast<TagsGrouping&>(*branch->get_root()); }
  MediaSourceList media(int count) {
    MediaSourceList list;
    // Takes the first `count` photos, or all of them if the library has fewer.
    for (const auto& object : photos->get_all())
      if (static_cast<int>(list.size()) < count)
        list.push_back(std::dynamic_pointer_cast<MediaSource>(object));
    return list;
  }
  std::string undo_name() {
    // No description means nothing to undo, so an empty string in the tests stands for "no command
    // was made".
    auto description = manager->get_undo_description();
    return description ? description->get_name() : "";
  }

  std::unique_ptr<MediaPageTest::PageHost> window;
  std::unique_ptr<TagsBranch> branch;
  std::shared_ptr<CommandManager> manager;
};

TEST_F(TagsBranchTest, TreeNestsTagsUnderTheirParentsAndFollowsTheCollection) {
  // Stored out of order, with C ahead of both its parents, to show that nesting does not depend on
  // the order of the rows.
  load_with_tags({"/A/B/C", "Z", "/A", "/A/B"});
  EXPECT_EQ(branch->get_root()->get_sidebar_name(), "Tags");
  EXPECT_EQ(tree(), "A(B(C)) Z");
  EXPECT_TRUE(branch->get_options().is_hide_if_empty());
  EXPECT_TRUE(branch->is_startup_open_grouping());

  // A rename re-sorts the entry and tells the tree.
  Lines names;
  // Connected to the entry of "/A/B" alone, so the rename of "Z" must not show up in the list.
  entry("/A/B")->signal_sidebar_name_changed().connect([&](const std::string& n) { names.push_back(n); });
  ASSERT_TRUE(tag("Z")->rename("Aardvark"));
  ASSERT_TRUE(tag("/A/B")->rename("Bee"));
  EXPECT_EQ(names, Lines{"Bee"});
  EXPECT_EQ(tree(), "A(Bee(C)) Aardvark");

  // A parent and its child going in one batch take both entries with them, whatever the order.
  auto marker = Tag::global()->mark_many({tag("/A/Bee/C"), tag("/A/Bee")});
  // Both tags were marked with the child ahead of its parent; A stays behind as a leaf.
  Tag::global()->destroy_marked(*marker, true);
  EXPECT_EQ(tree(), "A Aardvark");
  // Without children the tag is looked up by its flat name, "A" and no longer "/A".
  tag("A")->create_new_child();
  EXPECT_EQ(tree(), "A(untitled) Aardvark");
}

TEST_F(TagsBranchTest, RenamingAnEntryIsUndoableDropsSlashesAndIgnoresEmptyNames) {
  load_with_tags({"/A", "/A/B", "/A/D"});
  // The slash separates the parts of a path, so it is taken out of a typed name: "B/C" becomes
  // "BC" and the tag stays directly under A.
  entry("/A/B")->rename("B/C");
  EXPECT_TRUE(tag("/A/BC"));
  EXPECT_EQ(undo_name(), "Rename Tag \"B\" to \"BC\"");
  // Nothing but a slash, blanks, the name it already has, and no text. The description of the last
  // command staying the same shows that none of them made a new one.
  for (const char* nothing : {"/", "   ", "BC", ""}) {
    entry("/A/BC")->rename(nothing);
    EXPECT_EQ(undo_name(), "Rename Tag \"B\" to \"BC\"") << "'" << nothing << "'";
  }
  // One undo is enough to get back to B, so only the first rename was recorded.
  ASSERT_TRUE(manager->undo());
  EXPECT_EQ(tree(), "A(B D)");

  // A taken name is refused with a message and leaves nothing to undo.
  PhotosDialogsTest::Shown shown;
  PhotosDialogsTest::answer_when_shown(shown, "");
  entry("/A/B")->rename("D");
  EXPECT_EQ(shown.text, "Photos\nUnable to rename tag to \"D\" because the tag already exists.");
  EXPECT_EQ(tree(), "A(B D)");
  // The earlier rename was undone and the refused one recorded nothing.
  EXPECT_EQ(undo_name(), "");
}

TEST_F(TagsBranchTest, NewAndDeletedTagsAreUndoableAndAskFirstWhenTheTagHoldsPhotos) {
  load_with_tags({"/A", "/A/B", "Empty"}, 2);
  std::vector<std::string> renamed;
  // Stands in for the sidebar's name editor and records the tags it is asked to edit. It is shared
  // and refers to this test's list, so it is cleared at the end.
  SidebarRenaming::get().rename_tag_in_sidebar = [&](const Tag& t) { renamed.push_back(t.get_path()); };

  // The header's menu offers the new tag.
  Gtk::Menu* menu = header().get_sidebar_context_menu(nullptr);
  ASSERT_TRUE(menu);
  ASSERT_EQ(menu->get_children().size(), 1u);
  auto* item = dynamic_cast<Gtk::MenuItem*>(menu->get_children()[0]);
  ASSERT_TRUE(item);
  EXPECT_EQ(std::string(item->get_label()), "_New");
  item->activate();
  EXPECT_EQ(tree(), "A(B) Empty untitled");
  EXPECT_EQ(renamed, Lines{"untitled"}) << "the new tag's name is edited at once";
  ASSERT_TRUE(manager->undo());
  EXPECT_EQ(tree(), "A(B) Empty");

  entry("Empty")->destroy_source();
  EXPECT_EQ(tree(), "A(B)") << "no photos: no question";
  ASSERT_TRUE(manager->undo());

  // Tagging with B tags with its parent too, which is why the question about A below speaks of two
  // photos.
  tag("/A/B")->attach_many(media(2));
  PhotosDialogsTest::Shown shown;
  PhotosDialogsTest::answer_when_shown(shown, "_Cancel");
  entry("/A")->destroy_source();
  EXPECT_EQ(shown.text, "Delete Tag\nThis will remove the tag \"A\" from 2 photos.  Continue?");
  EXPECT_EQ(tree(), "A(B) Empty");
  PhotosDialogsTest::answer_when_shown(shown, "_Delete");
  // Asked again after the cancel. Deleting A takes B with it, and one undo brings back both tags
  // and B's photos.
  entry("/A")->destroy_source();
  EXPECT_EQ(tree(), "Empty");
  ASSERT_TRUE(manager->undo());
  EXPECT_EQ(tree(), "A(B) Empty");
  EXPECT_EQ(tag("/A/B")->get_sources_count(), 2);
  SidebarRenaming::get() = {};
}

TEST_F(TagsBranchTest, DroppedPhotosAreTaggedWithOneCommandAndTheHeaderIgnoresThem) {
  load_with_tags({"/A", "/A/B"}, 5);
  // The header takes the drop, hence true, but tags nothing and records nothing.
  EXPECT_TRUE(header().internal_drop_received(media(5)));
  EXPECT_EQ(undo_name(), "");
  EXPECT_TRUE(entry("/A/B")->internal_drop_received(media(5)));
  EXPECT_EQ(tag("/A/B")->get_sources_count(), 5);
  // The parent gets the photos as well. All of it is one command, so a single undo takes them from
  // both tags.
  EXPECT_EQ(tag("/A")->get_sources_count(), 5);
  EXPECT_EQ(undo_name(), "Tag Photos as \"B\"");
  ASSERT_TRUE(manager->undo());
  EXPECT_EQ(tag("/A")->get_sources_count(), 0);
  // The text is a valid path, but only data of the tag path type counts as a dragged tag.
  EXPECT_FALSE(entry("/A")->internal_drop_received_arbitrary(bytes("text/plain", "/A/B")));
}

TEST_F(TagsBranchTest, DraggedTagsMoveUnderTheTagTheyAreDroppedOn) {
  load_with_tags({"/A", "/A/B", "/A/B/C", "X", "Y"});
  // The entry's drag data is the tag's path.
  auto dragged = selection_data(
      TAG_PATH_MIME_TYPE, [&](Gtk::SelectionData& data) { entry("/A/B")->prepare_selection_data(data); });
  EXPECT_EQ(dragged.get_data_as_string(), "/A/B");

  // Every case starts from the same tree. An empty `undo` marks a drop that changes nothing; such
  // a drop is still accepted and returns true like a real move.
  struct Drop {
    const char* dragged;
    const char* onto;  // null: the header
    const char* tree;
    const char* undo;
  } drops[] = {
      {"/A", "/A/B", "A(B(C)) X Y", ""},        // onto its own child
      {"/A/B", "/A", "A(B(C)) X Y", ""},        // already its child
      {"/A/B/C", "/A/B/C", "A(B(C)) X Y", ""},  // onto itself
      {"/A", nullptr, "A(B(C)) X Y", ""},       // top-level already
      // Tags in path form sort before flat ones: their names begin with "/".
      {"/A/B", nullptr, "B(C) A X Y", "Move Tag \"B\""},
      {"X", "/A/B/C", "A(B(C(X))) Y", "Move Tag \"X\""},
      {"Y", "X", "A(B(C)) X(Y)", "Move Tag \"Y\""},
  };
  const std::string before = tree();
  for (const auto& d : drops) {
    auto data = bytes(TAG_PATH_MIME_TYPE, d.dragged);
    EXPECT_TRUE(d.onto ? entry(d.onto)->internal_drop_received_arbitrary(data)
                       : header().internal_drop_received_arbitrary(data))
        << d.dragged;
    // For "/A/B" on the header, B keeps its child C and its path form, while A, now without
    // children, sorts with the flat names: "B(C) A X Y".
    EXPECT_EQ(tree(), d.tree) << d.dragged << " onto " << (d.onto ? d.onto : "the header");
    EXPECT_EQ(undo_name(), d.undo) << d.dragged;
    // A move is undone and the history emptied, so the next case starts from the first tree and
    // sees no command but its own.
    if (manager->can_undo()) {
      ASSERT_TRUE(manager->undo());
      manager->reset();
    }
    EXPECT_EQ(tree(), before) << "undo of " << d.dragged;
  }
  // Unlike a drop that changes nothing, a path that no tag has is refused with false.
  EXPECT_FALSE(header().internal_drop_received_arbitrary(bytes(TAG_PATH_MIME_TYPE, "/Nowhere")));
}

TEST_F(TagsBranchTest, TagPageListsTheTagsPhotosAndNamesItsActionsAfterTheTag) {
  load_with_tags({"/A", "/A/B"}, 3);
  tag("/A/B")->attach_many(media(2));
  TagPage page(tag("/A/B"));
  EXPECT_EQ(page.get_page_name(), "/A/B");
  EXPECT_EQ(page.get_view()->get_count(), 2);
  // The two photos attached before are among these three and count once: the view goes from 2 to
  // 3, not to 5.
  tag("/A/B")->attach_many(media(3));
  EXPECT_EQ(page.get_view()->get_count(), 3);
  // The page holds on to the tag and not to its path, so it follows the rename. Its name is the
  // whole path, while the labels below use the last part only.
  tag("/A/B")->rename("Bee");
  EXPECT_EQ(page.get_page_name(), "/A/Bee");

  window->show_page(page);
  ASSERT_TRUE(Halcyra::Test::run_until([&] { return window->get_mapped(); }, 10000));
  page.ready();
  run_until_idle();
  auto label = [&](const char* name) {
    // The label as stored, with the underscore that marks the keyboard mnemonic.
    return std::string(page.get_action(name)->property_label().get_value());
  };
  auto sensitive = [&](const char* name) { return page.get_action(name)->is_sensitive(); };
  EXPECT_EQ(label("DeleteTag"), "_Delete Tag \"Bee\"");
  EXPECT_EQ(label("RenameTag"), "Re_name Tag \"Bee\"...");
  // Nothing is selected yet, and there are no photos to take the tag from.
  EXPECT_FALSE(sensitive("RemoveTagFromPhotos"));
  page.get_view()->select_all();
  // Gives the page the chance to update its actions for the new selection before they are read.
  run_until_idle();
  EXPECT_EQ(label("RemoveTagFromPhotos"), "Remove Tag \"Bee\" From _Photos");
  EXPECT_TRUE(sensitive("RemoveTagFromPhotos"));
  page.activate_action("RemoveTagFromPhotos");
  EXPECT_EQ(page.get_view()->get_count(), 0);
  EXPECT_EQ(tag("/A")->get_sources_count(), 3) << "the parent keeps them";
  ASSERT_TRUE(manager->undo());
  EXPECT_EQ(page.get_view()->get_count(), 3);

  Lines renamed;
  SidebarRenaming::get().rename_tag_in_sidebar = [&](const Tag& t) { renamed.push_back(t.get_path()); };
  page.activate_action("NewChildTagSidebar");
  EXPECT_TRUE(tag("/A/Bee/untitled"));
  EXPECT_EQ(renamed, Lines{"/A/Bee/untitled"});
  EXPECT_EQ(undo_name(), "Create Tag");
  SidebarRenaming::get() = {};
  // The page is a local of this test and the window a member of the fixture, so the window has to
  // go first or it would still be showing a destroyed page.
  window.reset();
}

}  // namespace
