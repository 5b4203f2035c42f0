// The sidebar tree's own interaction in a window on the display: renaming in place with F2 (Enter
// renames with what was typed, Escape does not), the editing switch, Return, Delete, the context
// menus, and drops from inside the program handed to the entry by their data.
#include <gtest/gtest.h>
#include <gtkmm/clipboard.h>
#include <gtkmm/menu.h>
#include <gtkmm/window.h>

#include "photos/main/app-dirs.h"
#include "photos/sidebar/sidebar-tree.h"
#include "photos/sidebar/tests/test-entries.h"
#include "tests/support/gtk-input.h"
#include "tests/support/main-loop.h"

namespace {

using namespace SidebarTest;
using Calls = std::vector<std::string>;

class SidebarEditing : public ::testing::Test {
 protected:
  void SetUp() override {
    Halcyra::Test::init_gtk();
    AppDirs::init(std::string(PHOTOS_DATA_DIR) + "/halcyra-photos");
    tree = std::make_unique<SidebarTree>();
    root = std::make_shared<HeaderEntry>("Root");
    branch = std::make_shared<SidebarBranch>(root, SidebarBranchOptions{}, by_key);
    // The keys fix the rows under Root: Editable (0), Group (1) with Inner below it, then Plain
    // (2). The right-click and key tests rely on these kinds, not on their places, which path_of()
    // looks up.
    group = std::make_shared<HeaderEntry>("Group", 1);
    editable = std::make_shared<EditableEntry>("Editable", 0);
    plain = std::make_shared<SelectableEntry>("Plain", 2);
    inner = std::make_shared<SelectableEntry>("Inner", 0);
    branch->graft(*root, editable);
    branch->graft(*root, group);
    branch->graft(*root, plain);
    branch->graft(*group, inner);
    // The branch is already filled when it is grafted, so the tree has to build its rows from the
    // existing entries and not from signals.
    tree->graft(branch, 0);
    tree->expand_to_entry(*root);
    window = std::make_unique<Gtk::Window>();
    window->set_default_size(300, 400);
    window->add(*tree);
    window->show_all();
    // Cell areas, focus and button events need a tree that is on the display, so no test may start
    // before it is mapped.
    ASSERT_TRUE(Halcyra::Test::run_until([&] { return tree->get_mapped(); }, 10000));
    tree->grab_focus();
    // Connected after the set-up, so `events` holds just what the test itself causes.
    tree->signal_entry_selected().connect(
        [this](const SidebarTree::EntryPtr& e) { events.push_back("selected " + e->to_string()); });
  }
  void TearDown() override {
    // The fixture owns the tree and not the window, so the window goes first and lets go of a tree
    // that still exists.
    window.reset();
    tree.reset();
  }

  // The key sent to the tree itself; true when the tree took it.
  bool key(guint keyval) {
    GdkEvent* event = Halcyra::Test::new_key_event(*window, GDK_KEY_PRESS, keyval);
    // Goes straight to the tree and yields whether it took the key. Keys meant for a running edit
    // are sent to the window instead, because the focus is then in the edit's own text entry.
    const bool handled = tree->event(event);
    gdk_event_free(event);
    Halcyra::Test::drain_main_loop();
    return handled;
  }
  void cursor_on(SidebarEntry& entry) {
    // Masked, so that placing the cursor for a test leaves no "selected" line. A failed assertion
    // here returns from this helper alone.
    ASSERT_TRUE(tree->place_cursor(entry, true));
    Halcyra::Test::drain_main_loop();
  }
  // A button press in the middle of the entry's row, or below every row when none is given.
  void press(SidebarEntry* entry, guint button, GdkEventType type = GDK_BUTTON_PRESS) {
    Halcyra::Test::drain_main_loop();
    // Without an entry the point is near the bottom of the 400 pixel window, well below the few
    // rows.
    double x = 20, y = 380;
    if (entry) {
      Gdk::Rectangle area;
      // The area is in the coordinates of the tree's bin window, the same window the button events
      // are sent to, so nothing has to be converted.
      tree->get_cell_area(path_of(*entry), *tree->get_column(0), area);
      x = area.get_x() + area.get_width() / 2.0;
      y = area.get_y() + area.get_height() / 2.0;
    }
    Halcyra::Test::send_button(tree->get_bin_window()->gobj(), type, x, y, button);
    Halcyra::Test::send_button(tree->get_bin_window()->gobj(), GDK_BUTTON_RELEASE, x, y, button);
    Halcyra::Test::drain_main_loop();
  }
  Gtk::TreePath path_of(SidebarEntry& entry) {
    Gtk::TreePath path;
    // A std::function, because the search calls itself by name. It goes depth first through the
    // children's indexes and stops at the first match; an entry without a row leaves the path
    // empty.
    std::function<bool(SidebarEntry*, Gtk::TreePath)> find = [&](SidebarEntry* parent, Gtk::TreePath base) {
      auto entries = tree->get_row_entries(parent);
      for (size_t i = 0; i < entries.size(); ++i) {
        Gtk::TreePath p = base;
        p.push_back(static_cast<int>(i));
        if (entries[i].get() == &entry) {
          path = p;
          return true;
        }
        if (find(entries[i].get(), p)) return true;
      }
      return false;
    };
    find(nullptr, Gtk::TreePath());
    return path;
  }

  std::unique_ptr<SidebarTree> tree;
  std::unique_ptr<Gtk::Window> window;
  std::shared_ptr<HeaderEntry> root, group;
  std::shared_ptr<EditableEntry> editable;
  std::shared_ptr<SelectableEntry> plain, inner;
  std::shared_ptr<SidebarBranch> branch;
  Calls events;
};

TEST_F(SidebarEditing, F2StartsAnEditOnlyOnARenameableRowWhileEditingIsOn) {
  struct Case {
    const char* what;
    bool on_editable;
    int disables;
    bool edits;
  };
  const Case cases[] = {
      {"renameable row", true, 0, true},
      {"row that cannot be renamed", false, 0, false},
      {"editing disabled", true, 1, false},
  };
  for (const Case& c : cases) {
    cursor_on(c.on_editable ? static_cast<SidebarEntry&>(*editable) : *plain);
    for (int i = 0; i < c.disables; ++i) tree->disable_editing();
    EXPECT_EQ(key(GDK_KEY_F2), c.edits) << c.what;
    EXPECT_EQ(tree->is_editing(), c.edits) << c.what;
    if (tree->is_editing()) Halcyra::Test::press_key(*window, GDK_KEY_Escape);
    // An enable counts only while a row is selected. The cursor's row still is, so the disables of
    // this case are undone before the next one.
    for (int i = 0; i < c.disables; ++i) tree->enable_editing();
    Halcyra::Test::drain_main_loop();
  }
  EXPECT_EQ(editable->calls, Calls{}) << "Escape renames nothing";
}

TEST_F(SidebarEditing, EnterRenamesOnceWithTheTypedTextEvenWhenEmpty) {
  // The spaces show that the text reaches the entry untrimmed, and the empty string that an empty
  // name is passed on too.
  for (const std::string& text : {std::string("  New name "), std::string()}) {
    cursor_on(*editable);
    ASSERT_TRUE(key(GDK_KEY_F2));
    ASSERT_TRUE(tree->is_editing());
    // The entry starts with the row's text, selected: typing replaces it.
    Halcyra::Test::press_key(*window, GDK_KEY_BackSpace);
    Halcyra::Test::type_text(*window, text);
    Halcyra::Test::press_key(*window, GDK_KEY_Return);
    Halcyra::Test::drain_main_loop();
    EXPECT_FALSE(tree->is_editing());
  }
  // Two rounds, two lines. Ending an edit also takes the focus from its text entry, and that must
  // not rename a second time.
  EXPECT_EQ(editable->calls, (Calls{"rename   New name ", "rename "}));
}

TEST_F(SidebarEditing, RenameInPlaceGoesToTheEntryFromAnywhere) {
  cursor_on(*plain);
  EXPECT_TRUE(tree->rename_entry_in_place(*editable));
  EXPECT_TRUE(tree->is_editing());
  EXPECT_TRUE(tree->is_selected(*editable));
  EXPECT_EQ(events, Calls{}) << "moving the cursor there is no selection of the user's";
  EXPECT_FALSE(tree->rename_entry_in_place(*plain));
}

TEST_F(SidebarEditing, TheEditingSwitchCountsAndAnEnableWithoutSelectionChangesNothing) {
  cursor_on(*editable);
  tree->disable_editing();
  tree->disable_editing();
  // Two disables and one enable leave a count of 1, so F2 still does nothing; the next enable
  // brings it to 0.
  tree->enable_editing();
  EXPECT_FALSE(key(GDK_KEY_F2));
  tree->enable_editing();
  EXPECT_TRUE(key(GDK_KEY_F2));
  Halcyra::Test::press_key(*window, GDK_KEY_Escape);

  // Without a selected row an enable is not counted.
  tree->disable_editing();
  // The count is 1 here. The enable without a selection leaves it at 1, which is why F2 is refused
  // below until one more enable, made with a selected row, brings it to 0.
  tree->get_selection()->unselect_all();
  tree->enable_editing();
  cursor_on(*editable);
  EXPECT_FALSE(key(GDK_KEY_F2));
  tree->enable_editing();
  EXPECT_TRUE(key(GDK_KEY_F2));
}

TEST_F(SidebarEditing, ReturnTogglesOneLevelAndDeleteDestroysOnlyADestroyableEntry) {
  tree->expand_to_entry(*inner);
  tree->collapse_row(path_of(*group));
  cursor_on(*group);
  // Placing the cursor expands the row itself as well, so Group has to be collapsed again before
  // Return can be seen to open it.
  tree->collapse_row(path_of(*group));
  EXPECT_TRUE(key(GDK_KEY_Return));
  EXPECT_TRUE(tree->row_expanded(path_of(*group)));
  EXPECT_TRUE(key(GDK_KEY_KP_Enter));
  EXPECT_FALSE(tree->row_expanded(path_of(*group)));

  cursor_on(*plain);
  EXPECT_FALSE(key(GDK_KEY_Delete));
  cursor_on(*editable);
  EXPECT_TRUE(key(GDK_KEY_Delete));
  EXPECT_EQ(editable->calls, Calls{"destroy"});

  // The check is static and needs no tree, just an event with its key. Escape is not among the
  // tree's keys and is left to others.
  GdkEventKey f2{}, escape{};
  f2.keyval = GDK_KEY_F2;
  escape.keyval = GDK_KEY_Escape;
  EXPECT_TRUE(SidebarTree::is_keypress_interpreted(&f2));
  EXPECT_FALSE(SidebarTree::is_keypress_interpreted(&escape));
}

TEST_F(SidebarEditing, ARightClickOnAnEntrySelectsItBeforeItsMenuAndOnEmptySpaceOpensTheDefaultMenu) {
  Gtk::Menu entry_menu;
  editable->menu = &entry_menu;
  std::vector<std::string> order;
  tree->signal_entry_selected().connect([&](const SidebarTree::EntryPtr&) { order.push_back("selected"); });
  press(editable.get(), 3);
  // The menu appears only after the display server has answered, so its visibility is waited for.
  EXPECT_TRUE(Halcyra::Test::run_until([&] { return entry_menu.get_visible(); }, 10000));
  // An open menu holds the pointer; left open, it would get the next press instead of the tree.
  entry_menu.popdown();
  EXPECT_EQ(editable->calls, Calls{"menu"});
  ASSERT_FALSE(order.empty());
  EXPECT_EQ(order.front(), "selected");

  Gtk::Menu* menu = tree->get_default_context_menu();
  ASSERT_NE(menu, nullptr);
  std::vector<std::string> labels;
  for (Gtk::Widget* child : menu->get_children())
    if (auto* item = dynamic_cast<Gtk::MenuItem*>(child)) labels.push_back(item->get_label());
  EXPECT_EQ(labels, (std::vector<std::string>{"New Smart Album…", "New _Tag..."}));
  int new_tag = 0;
  // Set after the menu was built, and still used: the menu item looks the action up when it is
  // activated.
  tree->default_menu_actions().new_tag = [&] { ++new_tag; };
  press(nullptr, 3);
  EXPECT_TRUE(Halcyra::Test::run_until([&] { return menu->get_visible(); }, 10000));
  dynamic_cast<Gtk::MenuItem*>(menu->get_children()[1])->activate();
  EXPECT_EQ(new_tag, 1);
  menu->popdown();

  // A left click on empty space changes nothing.
  cursor_on(*plain);
  press(nullptr, 1);
  EXPECT_TRUE(tree->is_selected(*plain));
}

// Selection data as a drop delivers it, here through a selection of the test's own.
Gtk::SelectionData selection_data(const std::string& type, const std::string& bytes) {
  // The secondary selection leaves the user's clipboard and primary selection alone.
  auto clipboard = Gtk::Clipboard::get(GDK_SELECTION_SECONDARY);
  clipboard->set({Gtk::TargetEntry(type)},
                 [bytes, type](Gtk::SelectionData& data, guint) {
                   // Units of 8 bits, so the length is the number of bytes. The provider runs when
                   // the data is asked for, so it holds copies of its strings.
                   data.set(type, 8, reinterpret_cast<const guint8*>(bytes.data()), int(bytes.size()));
                 },
                 [] {});
  return clipboard->wait_for_contents(type);
}

TEST_F(SidebarEditing, ADropFromInsideGoesToTheEntryByItsData) {
  const auto tag_path = selection_data("lumbra/tag-path", "/Animals/Cats");
  EXPECT_TRUE(SidebarTree::deliver_internal_drop(editable.get(), tag_path));

  // Media ids that name nothing, or fewer bytes than one id, never reach the entry.
  const uint64_t handle = 0xdeadbeef;
  // One id is 8 bytes in the machine's own order; the 4 bytes cut from it below cannot make even
  // one.
  const std::string id(reinterpret_cast<const char*>(&handle), 8);
  const auto unknown = selection_data("lumbra/media-id-atom", id);
  const auto short_data = selection_data("lumbra/media-id-atom", id.substr(0, 4));
  EXPECT_FALSE(SidebarTree::deliver_internal_drop(editable.get(), unknown));
  EXPECT_FALSE(SidebarTree::deliver_internal_drop(editable.get(), short_data));
  // An entry that takes no drops.
  EXPECT_FALSE(SidebarTree::deliver_internal_drop(plain.get(), tag_path));
  // A single call after four drops: the tag path arrived unchanged, and the two media drops failed
  // before the entry was asked.
  EXPECT_EQ(editable->calls, Calls{"arbitrary /Animals/Cats"});
}

}  // namespace
