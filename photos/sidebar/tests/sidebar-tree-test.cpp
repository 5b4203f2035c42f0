// The sidebar tree in a window on the display: its rows follow grafted branches and their changes,
// rows show names, tooltips and icons, only selectable rows take a click or the cursor, and page
// entries make their pages once and destroy them when their row goes.
#include <giomm/themedicon.h>
#include <gtest/gtest.h>
#include <gtk/gtk.h>
#include <gtkmm/label.h>
#include <gtkmm/paned.h>
#include <gtkmm/scrolledwindow.h>
#include <gtkmm/window.h>

#include <array>
#include <map>

#include "photos/main/app-dirs.h"
#include "photos/sidebar/sidebar-tree.h"
#include "photos/sidebar/tests/test-entries.h"
#include "tests/support/gtk-input.h"
#include "tests/support/main-loop.h"

namespace {

using namespace SidebarTest;
using EntryPtr = SidebarTree::EntryPtr;
using Lines = std::vector<std::string>;

// Without a type argument the entry is a plain NamedEntry, which the tree does not let the user
// select. Tests that need a selectable row or a header have to name that type.
template <class T = NamedEntry>
std::shared_ptr<T> make(const std::string& name, int key = 0) {
  return std::make_shared<T>(name, key);
}

// Siblings are sorted by their keys unless a test changes the comparator. The options are the raw
// flag bits, 0 for none.
std::shared_ptr<SidebarBranch> branch_of(const EntryPtr& root, unsigned options = 0) {
  return std::make_shared<SidebarBranch>(root, SidebarBranchOptions{options}, by_key);
}

class SidebarTreeTest : public ::testing::Test {
 protected:
  void SetUp() override {
    Halcyra::Test::init_gtk();
    // The icon theme also searches the program's icon folder, here the one in the sources.
    AppDirs::init(std::string(PHOTOS_DATA_DIR) + "/halcyra-photos");
    tree = std::make_unique<SidebarTree>();
    window = std::make_unique<Gtk::Window>();
    window->set_default_size(300, 400);
    window->add(*tree);
    window->show_all();
    ASSERT_TRUE(Halcyra::Test::run_until([&] { return tree->get_mapped(); }, 10000));
    // All three signals write into one list, so that a test can check their order against each
    // other, such as a lost selection before its branch is hidden.
    tree->signal_entry_selected().connect([this](const EntryPtr& e) { events.push_back("selected " + e->to_string()); });
    tree->signal_selected_entry_removed().connect(
        [this](const EntryPtr& e) { events.push_back("selected removed " + e->to_string()); });
    tree->signal_branch_shown().connect([this](const std::shared_ptr<SidebarBranch>& b, bool shown) {
      events.push_back("branch " + b->get_root()->to_string() + " shown " + std::to_string(shown));
    });
  }
  void TearDown() override {
    // The window does not own the tree. It goes first, so that it releases a tree that is still
    // alive.
    window.reset();
    tree.reset();
  }

  Lines top_rows() { return names(tree->get_row_entries()); }
  Lines rows_under(SidebarEntry& parent) { return names(tree->get_row_entries(&parent)); }
  static Lines names(const std::vector<EntryPtr>& entries) {
    Lines result;
    for (const auto& e : entries) result.push_back(e->to_string());
    return result;
  }
  // Hands the lines over and empties the list; a call whose result is ignored serves to forget
  // what the set-up caused.
  std::vector<std::string> take() { return std::exchange(events, {}); }

  // Looked up afresh at each call, since a path is just a position and goes stale as soon as a row
  // above it comes, goes or moves. Gives an empty path for an entry without a row.
  Gtk::TreePath path_of(SidebarEntry& entry) {
    for (const auto& [e, path] : paths())
      if (e == &entry) return path;
    return {};
  }
  // Each row's entry with its path, found by the tree's own names.
  std::vector<std::pair<SidebarEntry*, Gtk::TreePath>> paths() {
    std::vector<std::pair<SidebarEntry*, Gtk::TreePath>> result;
    // Visits a row before the rows below it and appends the index at each level: the second child
    // of the first top-level row gets 0:1. Collapsed rows are visited as well.
    std::function<void(SidebarEntry*, Gtk::TreePath)> visit = [&](SidebarEntry* parent, Gtk::TreePath base) {
      auto entries = tree->get_row_entries(parent);
      for (size_t i = 0; i < entries.size(); ++i) {
        Gtk::TreePath p = base;
        p.push_back(static_cast<int>(i));
        result.emplace_back(entries[i].get(), p);
        visit(entries[i].get(), p);
      }
    };
    visit(nullptr, Gtk::TreePath());
    return result;
  }

  // A click in the middle of the entry's row, as the X server delivers it.
  void click(SidebarEntry& entry) {
    // The view lays its rows out at idle.
    Halcyra::Test::drain_main_loop();
    Gdk::Rectangle area;
    tree->get_cell_area(path_of(entry), *tree->get_column(0), area);
    // The cell area is measured in this window, so the events must go to it and not to the tree's
    // outer window.
    GdkWindow* bin = tree->get_bin_window()->gobj();
    const double x = area.get_x() + area.get_width() / 2.0, y = area.get_y() + area.get_height() / 2.0;
    Halcyra::Test::send_button(bin, GDK_BUTTON_PRESS, x, y, 1);
    Halcyra::Test::send_button(bin, GDK_BUTTON_RELEASE, x, y, 1);
    Halcyra::Test::drain_main_loop();
  }

  std::unique_ptr<SidebarTree> tree;
  std::unique_ptr<Gtk::Window> window;
  std::vector<std::string> events;
};

TEST_F(SidebarTreeTest, BranchesShowInPositionOrderAndATieGoesAfter) {
  std::vector<std::shared_ptr<SidebarBranch>> branches;
  // Out of order on purpose, so that sorting by position is tested at the front, in the middle and
  // at the end. S3 is the third one made, hence branches[2] below.
  for (int position : {0, 4, 3, 1, 2}) {
    branches.push_back(branch_of(make<HeaderEntry>("S" + std::to_string(position))));
    tree->graft(branches.back(), position);
  }
  EXPECT_EQ(top_rows(), (Lines{"S0", "S1", "S2", "S3", "S4"}));
  auto second = branch_of(make<HeaderEntry>("S3b"));
  // S3 has the same position, so the newcomer goes behind it and before S4.
  tree->graft(second, 3);
  EXPECT_EQ(top_rows(), (Lines{"S0", "S1", "S2", "S3", "S3b", "S4"}));

  tree->prune(branches[2]);  // S3
  EXPECT_EQ(top_rows(), (Lines{"S0", "S1", "S2", "S3b", "S4"}));
  // A negative position is refused.
  auto stray = branch_of(make<HeaderEntry>("stray"));
  // The refusal logs a critical message, which does not end the program by default; the five rows
  // must be left as they were.
  tree->graft(stray, -1);
  EXPECT_EQ(top_rows().size(), 5u);
}

TEST_F(SidebarTreeTest, AHiddenBranchHasNoRowsUntilItsFirstEntryAndGoesWithItsLast) {
  auto root = make<SelectableEntry>("Cameras");
  auto branch = branch_of(root, SidebarBranchOptions::HIDE_IF_EMPTY);
  // Grafted while empty, the branch belongs to the tree without even a row for its root.
  tree->graft(branch, 1);
  EXPECT_EQ(top_rows(), Lines{});

  auto a = make<SelectableEntry>("A"), b = make<SelectableEntry>("B", 1);
  branch->graft(*root, a);
  EXPECT_EQ(take(), (Lines{"branch Cameras shown 1"}));
  EXPECT_EQ(top_rows(), (Lines{"Cameras"}));
  EXPECT_EQ(rows_under(*root), (Lines{"A"}));
  branch->graft(*root, b);

  // B is still there, so the branch stays shown. Any line this caused would turn up in the next
  // take().
  branch->prune(*a);
  // The root's row is selected, masked so that no "selected Cameras" is mixed in. It is the row
  // that will go when the branch hides.
  ASSERT_TRUE(tree->place_cursor(*root, true));
  branch->prune(*b);
  // B was not selected and goes unreported. Hiding the branch then removes the selected row of
  // Cameras, and that loss is reported before the hiding itself.
  EXPECT_EQ(take(), (Lines{"selected removed Cameras", "branch Cameras shown 0"}));
  EXPECT_EQ(top_rows(), Lines{});
}

TEST_F(SidebarTreeTest, RemovingSelectedRowsReportsEachSelectedRowAsItGoes) {
  auto root = make<HeaderEntry>("Tags");
  auto branch = branch_of(root);
  tree->graft(branch, 0);
  // O has the key 5 and comes after P, outside the subtree that is pruned first.
  auto parent = make<SelectableEntry>("P"), leaf = make<SelectableEntry>("L"), other = make<SelectableEntry>("O", 5);
  branch->graft(*root, parent);
  branch->graft(*root, other);
  branch->graft(*parent, leaf);

  // The selection is put on the deepest row, so that pruning its parent removes it as part of a
  // subtree.
  ASSERT_TRUE(tree->place_cursor(*leaf, true));
  EXPECT_TRUE(tree->is_selected(*leaf));
  branch->prune(*parent);
  // The leaf goes first and is reported; its parent was not selected when its row went.
  EXPECT_EQ(take(), (Lines{"selected removed L"}));
  EXPECT_EQ(rows_under(*root), (Lines{"O"}));

  ASSERT_TRUE(tree->place_cursor(*other, true));
  branch->prune(*other);
  EXPECT_EQ(take(), (Lines{"selected removed O"}));
  // The tree picks no other row when the selected one goes; whoever listens has to choose what
  // comes next.
  EXPECT_FALSE(tree->is_any_selected());
}

TEST_F(SidebarTreeTest, RowsShowEscapedNamesTooltipsAndTheIconsOfTheirKind) {
  auto folder = Gio::ThemedIcon::create("folder");
  auto root = std::make_shared<SidebarGrouping>("Library & more", folder);
  auto branch = branch_of(root);
  tree->graft(branch, 0);
  auto header = make<HeaderEntry>("Events");
  header->open = Gio::ThemedIcon::create("folder-open");
  header->closed = folder;
  auto plain = make<SelectableEntry>("<Photos>");
  plain->tooltip = "all & every";
  plain->icon = Gio::ThemedIcon::create("image-x-generic");
  branch->graft(*root, header);
  branch->graft(*root, plain, nullptr);

  auto top = tree->get_row_content(*root);
  ASSERT_TRUE(top);
  // Names are drawn as markup, so the ampersand has to be escaped. Bold marks the top-level
  // grouping; the header one level down keeps plain text.
  EXPECT_EQ(top->markup, "<b>Library &amp; more</b>");
  EXPECT_EQ(top->tooltip, "Library &amp; more");
  // The grouping was given a folder icon, yet its top-level row reserves no place for one.
  EXPECT_FALSE(top->icon_visible);
  EXPECT_FALSE(top->icon);

  auto below = tree->get_row_content(*header);
  ASSERT_TRUE(below);
  EXPECT_EQ(below->markup, "Events");
  EXPECT_TRUE(below->icon_visible);
  ASSERT_TRUE(below->open_pixbuf && below->closed_pixbuf);
  // Both names exist in the theme as different pictures. The comparison is by pointer: two
  // distinct pixbufs, each loaded at 16 pixels.
  EXPECT_NE(below->open_pixbuf, below->closed_pixbuf);
  EXPECT_EQ(below->open_pixbuf->get_width(), 16);

  auto leaf = tree->get_row_content(*plain);
  ASSERT_TRUE(leaf);
  EXPECT_EQ(leaf->markup, "&lt;Photos&gt;");
  EXPECT_EQ(leaf->tooltip, "all &amp; every");
  // A plain row keeps the icon itself, whereas a header's row keeps the loaded open and closed
  // pictures.
  EXPECT_EQ(leaf->icon, plain->icon);
  EXPECT_TRUE(leaf->icon_visible);

  // The entry's signals reach the row.
  plain->signal_sidebar_tooltip_changed().emit(std::string("<new>"));
  // The entry's own tooltip is still "all & every", so the text can only come from the signal's
  // argument, and it is escaped like the first one.
  EXPECT_EQ(tree->get_row_content(*plain)->tooltip, "&lt;new&gt;");
  auto other = Gio::ThemedIcon::create("folder-pictures");
  plain->signal_sidebar_icon_changed().emit(other);
  EXPECT_EQ(tree->get_row_content(*plain)->icon, other);
  header->signal_sidebar_open_closed_icons_changed().emit(folder, folder);
  below = tree->get_row_content(*header);
  // The same icon for both states gives the very same pixbuf, not two equal copies.
  EXPECT_EQ(below->open_pixbuf, below->closed_pixbuf);

  // An icon the theme lacks falls back on its generic kind; one with no kind at all shows none.
  auto special = make<HeaderEntry>("Special", 9);
  // The dashes make the fallback possible: shortened part by part, the name ends at "folder",
  // which the theme has. The closed icon's name has no dash and so nothing shorter to try.
  special->open = Gio::ThemedIcon::create("folder-of-a-kind-no-theme-has");
  special->closed = Gio::ThemedIcon::create("nosuchiconanywhere");
  branch->graft(*root, special);
  auto fallback = tree->get_row_content(*special);
  ASSERT_TRUE(fallback);
  EXPECT_TRUE(fallback->open_pixbuf);
  EXPECT_FALSE(fallback->closed_pixbuf);
}

TEST_F(SidebarTreeTest, TheCursorReportsSelectableEntriesUnlessMasked) {
  auto root = make<HeaderEntry>("Library");
  auto branch = branch_of(root);
  tree->graft(branch, 0);
  auto photos = make<SelectableEntry>("Photos", 1), raws = make<SelectableEntry>("Raws", 2);
  auto group = make<NamedEntry>("Group", 3);
  branch->graft(*root, photos);
  branch->graft(*root, raws);
  branch->graft(*root, group);
  // Rows under a collapsed root have no area on screen and could not be clicked.
  tree->expand_to_entry(*root);

  EXPECT_TRUE(tree->place_cursor(*photos, true));
  EXPECT_EQ(take(), Lines{});
  EXPECT_TRUE(tree->is_selected(*photos));
  // The same call as before without the mask, so the move counts as a selection and is reported.
  EXPECT_TRUE(tree->place_cursor(*raws, false));
  EXPECT_EQ(take(), (Lines{"selected Raws"}));

  // A click on a selectable row reports it; rows of plain entries and headers take no selection.
  click(*photos);
  EXPECT_EQ(take(), (Lines{"selected Photos"}));
  click(*group);
  click(*root);
  tree->place_cursor(*group, false);
  // Refused clicks leave the selection on Photos, but the cursor may still change and report the
  // selected entry again. So any number of lines is accepted, as long as each names Photos.
  for (const auto& line : take()) EXPECT_EQ(line, "selected Photos");
  EXPECT_FALSE(tree->is_selected(*group));
  EXPECT_FALSE(tree->is_selected(*root));
  EXPECT_TRUE(tree->is_selected(*photos));
}

TEST_F(SidebarTreeTest, RowsFollowMovesReorderingAndNewChildren) {
  auto root = make<HeaderEntry>("Tags");
  auto branch = branch_of(root, SidebarBranchOptions::AUTO_OPEN_ON_NEW_CHILD);
  tree->graft(branch, 0);
  auto a = make<SelectableEntry>("A", 1), b = make<SelectableEntry>("B", 2), c = make<SelectableEntry>("C", 3);
  for (const auto& e : {c, a, b}) branch->graft(*root, e);
  EXPECT_EQ(rows_under(*root), (Lines{"A", "B", "C"}));

  // A new deep child is shown, its ancestors expanded.
  auto b1 = make<SelectableEntry>("B1");
  // The branch has the flag to open on a new child, so this graft has to open both B and the root
  // above it.
  branch->graft(*b, b1);
  EXPECT_TRUE(tree->row_expanded(path_of(*root)));
  EXPECT_TRUE(tree->row_expanded(path_of(*b)));

  // The key 9 puts A behind B (2) and C (3).
  a->key = 9;
  branch->reorder(*a);
  EXPECT_EQ(rows_under(*root), (Lines{"B", "C", "A"}));
  // Now C has 0, B 2 and A 9, so C moves to the front: a move upwards after the move downwards.
  c->key = 0;
  branch->reorder(*c);
  EXPECT_EQ(rows_under(*root), (Lines{"C", "B", "A"}));

  // Descending names give C, B, A, which is the order already shown, so the rows must come through
  // unchanged.
  branch->change_all_comparators(by_name_descending);
  EXPECT_EQ(rows_under(*root), (Lines{"C", "B", "A"}));
  // Ascending names run against the present keys 9, 2 and 0 of A, B and C, so the new order can
  // come only from the comparator.
  branch->change_all_comparators([](SidebarEntry& x, SidebarEntry& y) {
    return x.get_sidebar_name().compare(y.get_sidebar_name());
  });
  EXPECT_EQ(rows_under(*root), (Lines{"A", "B", "C"}));
  // B has moved with its subtree: its child still hangs below it.
  EXPECT_EQ(rows_under(*b), (Lines{"B1"}));
}

// A level is re-sorted as a whole: rows already in order are left alone, and a new order is one
// reorder of the level, not a move per row, each of which announces the whole level again.
TEST_F(SidebarTreeTest, AResortedLevelIsReorderedOnceAndOnlyWhenItsOrderChanged) {
  auto root = make<HeaderEntry>("Events");
  auto branch = branch_of(root);
  tree->graft(branch, 0);
  std::vector<std::shared_ptr<SelectableEntry>> days;
  // Grafted out of order; days[0] is Day 4, the one that gets a child, is expanded and is selected
  // below.
  for (int key : {4, 1, 6, 3, 5, 2}) {
    days.push_back(make<SelectableEntry>("Day " + std::to_string(key), key));
    branch->graft(*root, days.back());
  }
  auto hour = make<SelectableEntry>("Hour");
  branch->graft(*days[0], hour);
  const Lines ascending{"Day 1", "Day 2", "Day 3", "Day 4", "Day 5", "Day 6"};
  ASSERT_EQ(rows_under(*root), ascending);
  tree->expand_all();
  tree->get_selection()->select(path_of(*days[0]));

  std::vector<std::string> reorders;
  // The model names the parent's path in this signal, so one line stands for one reordered level.
  auto counting = tree->get_model()->signal_rows_reordered().connect(
      [&](const Gtk::TreePath& path, const Gtk::TreeIter&, int*) { reorders.push_back(path.to_string()); });
  branch->reorder_all();
  // The branch does report its level here, but the tree must see that the rows already stand in
  // that order and leave the model alone.
  EXPECT_EQ(reorders, std::vector<std::string>{});
  EXPECT_EQ(rows_under(*root), ascending);

  branch->change_all_comparators(by_name_descending);
  // The six days change places in a single reorder under the root. The level of Hour has one row,
  // whose order cannot change, so it adds no line.
  EXPECT_EQ(reorders, std::vector<std::string>{path_of(*root).to_string()});
  EXPECT_EQ(rows_under(*root), (Lines{"Day 6", "Day 5", "Day 4", "Day 3", "Day 2", "Day 1"}));
  // The rows moved with their children, their state and the selection.
  EXPECT_EQ(rows_under(*days[0]), Lines{"Hour"});
  EXPECT_TRUE(tree->row_expanded(path_of(*days[0])));
  EXPECT_TRUE(tree->get_selection()->is_selected(path_of(*days[0])));
  EXPECT_EQ(tree->get_selection()->count_selected_rows(), 1);
  // The handler writes to a local list, while the model lives on until the fixture is taken down.
  counting.disconnect();
}

TEST_F(SidebarTreeTest, AReparentedCurrentEntryStaysCurrent) {
  auto root = make<HeaderEntry>("Events");
  auto branch = branch_of(root);
  tree->graft(branch, 3);
  auto y2020 = make<SelectableEntry>("2020", 1), y2021 = make<SelectableEntry>("2021", 2);
  auto event = make<SelectableEntry>("Party", 5), early = make<SelectableEntry>("Early", 1);
  branch->graft(*root, y2020);
  branch->graft(*root, y2021);
  branch->graft(*y2020, event);
  branch->graft(*y2021, early);
  ASSERT_TRUE(tree->place_cursor(*event, true));
  // Drops whatever the set-up reported, so that the check at the end sees the reparenting alone.
  take();

  branch->reparent(*y2021, *event);
  EXPECT_EQ(rows_under(*y2020), Lines{});
  // Party comes after Early by the new level's keys, 5 after 1.
  EXPECT_EQ(rows_under(*y2021), (Lines{"Early", "Party"}));
  // A GtkTreeStore can move a row only among its siblings, so a new parent means a new row. The
  // selection, the cursor and the opened parent do not come along by themselves and have to be
  // restored.
  EXPECT_TRUE(tree->is_selected(*event));
  EXPECT_TRUE(tree->row_expanded(path_of(*y2021)));
  Gtk::TreePath cursor;
  Gtk::TreeViewColumn* column = nullptr;
  tree->get_cursor(cursor, column);
  EXPECT_EQ(cursor, path_of(*event));
  // The tree reports the entry as selected again, but not as removed: for a listener it stayed the
  // current entry throughout.
  EXPECT_EQ(take(), (Lines{"selected Party"}));
}

TEST_F(SidebarTreeTest, APageEntryMakesItsPageOnceAndDestroysItWhenItsRowGoes) {
  auto root = std::make_shared<SidebarGrouping>("Library");
  auto branch = branch_of(root);
  tree->graft(branch, 0);
  auto entry = make<PageEntry>("Photos");
  Lines relayed;
  tree->signal_page_created().connect(
      [&](const EntryPtr& e, Page& page) { relayed.push_back("created " + e->to_string() + ":" + page.get_page_name()); });
  tree->signal_destroying_page().connect([&](const EntryPtr& e, Page& page) {
    relayed.push_back("destroying " + e->to_string() + ":" + page.get_page_name());
  });

  // Without a page, leaving the tree destroys nothing.
  branch->graft(*root, entry);
  // The entry leaves without its page having been asked for. A page made just to be destroyed
  // would show in the count.
  branch->prune(*entry);
  EXPECT_EQ(relayed, Lines{});
  EXPECT_EQ(entry->pages_made, 0);

  branch->graft(*root, entry);
  EXPECT_FALSE(entry->has_page());
  // The context menu needs the page: it is made first.
  entry->get_sidebar_context_menu(nullptr);
  EXPECT_TRUE(entry->has_page());
  Page& page = entry->get_page();
  // The number in the name counts the pages this entry has made, so a second creation could not go
  // unnoticed.
  EXPECT_EQ(page.get_page_name(), "Photos 1");
  EXPECT_EQ(entry->pages_made, 1);
  EXPECT_EQ(relayed, (Lines{"created Photos:Photos 1"}));
  EXPECT_EQ(live_pages(), (Lines{"Photos 1"}));

  branch->prune(*entry);
  // The handler read the page's name, so the signal has to come while the page still exists.
  EXPECT_EQ(relayed, (Lines{"created Photos:Photos 1", "destroying Photos:Photos 1"}));
  EXPECT_EQ(live_pages(), Lines{});
  EXPECT_FALSE(entry->has_page());
  // Asking again after the destruction makes a new page, the second one, instead of handing out
  // the old.
  EXPECT_EQ(entry->get_page().get_page_name(), "Photos 2");

  // What a page entry and a grouping report of themselves.
  EXPECT_EQ(entry->get_sidebar_tooltip(), "Photos");
  EXPECT_EQ(entry->to_string(), "Photos");
  auto open = Gio::ThemedIcon::create("folder");
  SidebarGrouping grouping("Tags", open);
  // Made with a single icon, a grouping shows it when closed as well.
  EXPECT_EQ(grouping.get_sidebar_closed_icon(), open);
  EXPECT_EQ(grouping.get_sidebar_tooltip(), "Tags");
  // A grouping has its pictures in the open and closed pair and none as a plain entry.
  EXPECT_FALSE(grouping.get_sidebar_icon());
  EXPECT_TRUE(grouping.expand_on_select());
}

}  // namespace

namespace {

// What the widget draws in the rectangle, as rows of pixels, once it has been laid out and drawn.
std::vector<std::string> drawn(Gtk::Widget& widget, const Gdk::Rectangle& area) {
  bool painted = false;
  // Runs before the widget's own drawing. The assignment yields true, so the handler returns false
  // and the normal drawing goes on.
  auto c = widget.signal_draw().connect(
      [&](const Cairo::RefPtr<Cairo::Context>&) { return !(painted = true); }, false);
  widget.queue_draw();
  // Waits for a real frame, because the view finishes its layout on the way there; pixels taken
  // earlier could show rows in old places.
  EXPECT_TRUE(Halcyra::Test::run_until([&] { return painted; }));
  c.disconnect();
  auto surface = Cairo::ImageSurface::create(Cairo::FORMAT_ARGB32, widget.get_allocated_width(),
                                             widget.get_allocated_height());
  auto cr = Cairo::Context::create(surface);
  // Draws the widget a second time, off the screen, so that windows lying over it do not matter.
  // The picture is in the widget's own coordinates.
  gtk_widget_draw(widget.gobj(), cr->cobj());
  // Cairo requires this before the surface's memory is read directly.
  surface->flush();
  std::vector<std::string> rows;
  for (int y = std::max(0, area.get_y());
       y < std::min(surface->get_height(), area.get_y() + area.get_height()); ++y) {
    // The area is cut to the surface, so a row partly outside gives fewer pixels and no read
    // beyond the image. Where the area lies wholly to the right of it, the max() below makes the
    // range empty.
    const int from = std::max(0, area.get_x()),
              to = std::min(surface->get_width(), area.get_x() + area.get_width());
    // Lines are a stride apart, which need not be the width times 4.
    const auto* line = reinterpret_cast<const char*>(surface->get_data() + y * surface->get_stride());
    rows.emplace_back(line + from * 4, line + std::max(from, to) * 4);
  }
  return rows;
}

}  // namespace

// Every icon the library's sidebar names is drawn from the installed theme or the program's own
// folder, on a plain row and as an expandable row's open and closed picture, never as the
// missing-icon picture.
TEST_F(SidebarTreeTest, TheLibrarysSidebarIconsAreDrawnNotTheMissingIconPicture) {
  const char* names[] = {"accessories-camera", "office-calendar",      "folder-tag",    "playlist-automatic",
                         "camera-photo",       "document-open-recent", "edit-flag",     "folder",
                         "folder-open",        "folder-pictures",      "folder-videos", "user-trash",
                         "user-trash-full"};
  // High enough for the 27 rows to be visible at once: the root and two for each of the 13 names.
  // The headers stay collapsed, so their children take no space.
  window->resize(300, 900);
  auto root = std::make_shared<SidebarGrouping>("Library");
  auto branch = branch_of(root);
  tree->graft(branch, 0);
  std::vector<std::shared_ptr<SelectableEntry>> plain;
  std::vector<std::shared_ptr<HeaderEntry>> headers;
  int key = 0;
  for (const char* name : names) {
    // Each name uses three keys in turn, which keeps the rows in the order of the list.
    plain.push_back(make<SelectableEntry>(std::string("plain ") + name, key++));
    plain.back()->icon = Gio::ThemedIcon::create(name);
    branch->graft(*root, plain.back());
    headers.push_back(make<HeaderEntry>(std::string("header ") + name, key++));
    headers.back()->open = headers.back()->closed = Gio::ThemedIcon::create(name);
    branch->graft(*root, headers.back());
    // The child makes the header's row expandable, and only such a row is drawn with its open or
    // closed picture.
    branch->graft(*headers.back(), make<SelectableEntry>("child", key++));
  }
  tree->expand_to_entry(*root);
  // Gives the whole row, spacing included, in the tree's widget coordinates, which drawn()
  // expects; the tree itself answers in those of its bin window. It is asked again after each icon
  // change, as the layout may have changed.
  auto row_area = [&](SidebarEntry& entry) {
    Halcyra::Test::drain_main_loop();
    Gdk::Rectangle area;
    tree->get_background_area(path_of(entry), *tree->get_column(0), area);
    int x = 0, y = 0;
    tree->convert_bin_window_to_widget_coords(area.get_x(), area.get_y(), x, y);
    return Gdk::Rectangle(x, y, area.get_width(), area.get_height());
  };
  auto missing = Gio::ThemedIcon::create("image-missing");
  for (size_t i = 0; i < std::size(names); ++i) {
    SCOPED_TRACE(names[i]);
    // The resize takes effect when the window manager has dealt with it, so the height is waited
    // for.
    ASSERT_TRUE(Halcyra::Test::run_until([&] { return tree->get_allocated_height() >= 800; }));
    Gdk::Rectangle area = row_area(*plain[i]);
    // A row beyond the allocation would be cut off by drawn(), and the comparison would then say
    // nothing about its icon.
    ASSERT_LE(area.get_y() + area.get_height(), tree->get_allocated_height());
    auto shown = drawn(*tree, area);
    // Takes the same row again with the missing-icon picture put in on purpose. If the pixels did
    // not change, that picture had been there from the start.
    plain[i]->signal_sidebar_icon_changed().emit(SidebarIcon(missing));
    EXPECT_TRUE(shown != drawn(*tree, row_area(*plain[i]))) << "the plain row shows the missing-icon picture";

    area = row_area(*headers[i]);
    shown = drawn(*tree, area);
    headers[i]->signal_sidebar_open_closed_icons_changed().emit(SidebarIcon(missing), SidebarIcon(missing));
    EXPECT_TRUE(shown != drawn(*tree, row_area(*headers[i])))
        << "the header row shows the missing-icon picture";
    // The opposite check: a row without an icon must also differ from the first drawing, so
    // something was really drawn there.
    headers[i]->signal_sidebar_open_closed_icons_changed().emit(SidebarIcon(), SidebarIcon());
    EXPECT_TRUE(shown != drawn(*tree, row_area(*headers[i]))) << "the header row shows no icon";
  }
}

// The named cells under an accessible, with their boxes in the window's coordinates.
void named_cells(AtkObject* object, std::map<std::string, std::array<int, 4>>& found) {
  const int n = atk_object_get_n_accessible_children(object);
  for (int i = 0; i < n; ++i) {
    // Returns a reference of our own, released at the end of the loop, after the recursion has
    // used the child.
    AtkObject* child = atk_object_ref_accessible_child(object, i);
    const char* name = atk_object_get_name(child);
    if (name && *name && ATK_IS_COMPONENT(child)) {
      std::array<int, 4> box{};
      atk_component_get_extents(ATK_COMPONENT(child), &box[0], &box[1], &box[2], &box[3], ATK_XY_WINDOW);
      // Keyed by the name: a repeated name keeps the last box, and a second walk over the tree
      // overwrites the boxes of the first.
      found[name] = box;
    }
    // A column with both an icon and a name is one cell that contains further cells, so the names
    // may lie a level deeper.
    if (atk_object_get_role(child) == ATK_ROLE_TABLE_CELL) named_cells(child, found);
    g_object_unref(child);
  }
}

// In a narrow sidebar, as the library window packs it, the boxes a screen reader is given for rows
// three levels down lie inside the sidebar, a row without an icon has its name's box where its text is
// drawn, and a click in the middle of one selects its row.
TEST_F(SidebarTreeTest, DeeperRowsBoxesStayInsideTheSidebar) {
  window->remove();
  Gtk::Paned paned;
  Gtk::ScrolledWindow scroll;
  // Without sideways scrolling the rows have to fit the sidebar's width, so a box past its edge
  // would point to something that cannot be reached.
  scroll.set_policy(Gtk::POLICY_NEVER, Gtk::POLICY_AUTOMATIC);
  scroll.add(*tree);
  Gtk::Label page("page");
  // The sidebar neither takes a share of extra width nor shrinks below its minimum, the 96 pixels
  // requested for the tree being part of that; the page takes the rest.
  paned.pack1(scroll, false, false);
  paned.pack2(page, true, false);
  tree->set_size_request(96, -1);
  window->add(paned);
  paned.set_position(180);
  window->show_all();
  auto root = std::make_shared<SidebarGrouping>("Events");
  auto branch = branch_of(root);
  tree->graft(branch, 0);
  auto year = make<HeaderEntry>("2024", 1);
  auto month = make<HeaderEntry>("January", 2);
  auto day = make<SelectableEntry>("Seaside", 3);
  auto tag = make<HeaderEntry>("Places", 4);
  auto child_tag = make<SelectableEntry>("Coast", 5);
  for (auto& header : {year, month, tag}) header->open = header->closed = Gio::ThemedIcon::create("folder");
  day->icon = child_tag->icon = Gio::ThemedIcon::create("folder");
  branch->graft(*root, year);
  branch->graft(*year, month);
  branch->graft(*month, day);
  branch->graft(*root, tag);
  branch->graft(*tag, child_tag);
  // A header without an icon, as the library's own headers are.
  auto bare = make<HeaderEntry>("Albums", 6);
  auto bare_child = make<SelectableEntry>("Holiday", 7);
  bare_child->icon = Gio::ThemedIcon::create("folder");
  branch->graft(*root, bare);
  branch->graft(*bare, bare_child);
  // Each call opens every ancestor of one entry, so the three calls together open all the rows
  // checked below.
  tree->expand_to_entry(*day);
  tree->expand_to_entry(*child_tag);
  tree->expand_to_entry(*bare_child);
  ASSERT_TRUE(
      Halcyra::Test::run_until([&] { return scroll.get_mapped() && tree->get_allocated_width() > 1; }));
  Halcyra::Test::drain_main_loop();

  int left = 0, top = 0;
  // The sidebar's edges are put into the window's coordinates, the ones the accessible boxes use.
  ASSERT_TRUE(scroll.translate_coordinates(*window, 0, 0, left, top));
  const int right = left + scroll.get_allocated_width();
  std::map<std::string, std::array<int, 4>> cells;
  named_cells(gtk_widget_get_accessible(GTK_WIDGET(tree->gobj())), cells);
  for (const char* name : {"Events", "2024", "January", "Seaside", "Places", "Coast", "Albums", "Holiday"}) {
    SCOPED_TRACE(name);
    ASSERT_TRUE(cells.count(name));
    const auto [x, y, w, h] = cells[name];
    EXPECT_GT(w, 0);
    EXPECT_GE(x, left);
    EXPECT_LE(x + w, right) << "the box reaches past the sidebar's right edge at " << right;
  }
  // A name's box starts where its row's text is drawn: after the row's icon, within the row.
  for (auto [name, entry] : {std::pair<const char*, SidebarEntry*>{"Events", root.get()},
                             {"January", month.get()},
                             {"Seaside", day.get()},
                             {"Coast", child_tag.get()}}) {
    SCOPED_TRACE(name);
    // The cell's area goes from the bin window to the tree and from there to the window, so that
    // it can be compared with the accessible box.
    Gdk::Rectangle area;
    tree->get_cell_area(path_of(*entry), *tree->get_column(0), area);
    int wx = 0, wy = 0;
    tree->convert_bin_window_to_widget_coords(area.get_x(), area.get_y(), wx, wy);
    int row_left = 0, row_top = 0;
    ASSERT_TRUE(tree->translate_coordinates(*window, wx, wy, row_left, row_top));
    EXPECT_GE(cells[name][0], row_left);
    // Allows for the 16 pixel icon and 12 pixels of spacing: in a row starting at 40, the name's
    // box may start anywhere from 40 to 68.
    EXPECT_LE(cells[name][0], row_left + 16 + 12)
        << "the box starts " << cells[name][0] - row_left << " pixels into the row";
  }
  // Without an icon, the box starts where the text's first ink is drawn.
  for (auto [name, entry] :
       {std::pair<const char*, SidebarEntry*>{"Events", root.get()}, {"Albums", bare.get()}}) {
    SCOPED_TRACE(name);
    Gdk::Rectangle area;
    tree->get_cell_area(path_of(*entry), *tree->get_column(0), area);
    int wx = 0, wy = 0;
    tree->convert_bin_window_to_widget_coords(area.get_x(), area.get_y(), wx, wy);
    const auto shown = drawn(*tree, Gdk::Rectangle(wx, wy, area.get_width(), area.get_height()));
    // Starts at the full width, which stands for no ink found, and shrinks to the leftmost column
    // that has any.
    int ink = area.get_width();
    // The last pixel of each line serves as that line's background. The first pixel that differs
    // from it is ink, so no colour has to be known.
    for (const std::string& line : shown)
      for (int x = 0; x + 1 < int(line.size() / 4); ++x)
        if (line.compare(x * 4, 4, line, line.size() - 4, 4) != 0) {
          ink = std::min(ink, x);
          break;
        }
    ASSERT_LT(ink, area.get_width()) << "no text drawn";
    int ink_left = 0, ink_top = 0;
    ASSERT_TRUE(tree->translate_coordinates(*window, wx + ink, wy, ink_left, ink_top));
    // Read after the tree has drawn its other rows, as a reader that comes back later does.
    named_cells(gtk_widget_get_accessible(GTK_WIDGET(tree->gobj())), cells);
    EXPECT_LE(cells[name][0], ink_left)
        << "the box starts " << cells[name][0] - ink_left << " pixels right of the text";
    // With the bound above, this leaves a narrow window: for ink at 30 the box may start from 26
    // to 30, enough for the small gap before a letter's first stroke.
    EXPECT_GE(cells[name][0], ink_left - 4)
        << "the box starts " << ink_left - cells[name][0] << " pixels before it";
  }
  for (auto [name, entry] :
       {std::pair<const char*, SidebarEntry*>{"Seaside", day.get()}, {"Coast", child_tag.get()}}) {
    SCOPED_TRACE(name);
    const auto [x, y, w, h] = cells[name];
    int tx = 0, ty = 0;
    // Goes the other way: the middle of the accessible box is turned into the tree's coordinates
    // and then into those of the bin window, where the click is sent. It therefore tests the place
    // a screen reader would use.
    ASSERT_TRUE(window->translate_coordinates(*tree, x + w / 2, y + h / 2, tx, ty));
    int bx = 0, by = 0;
    tree->convert_widget_to_bin_window_coords(tx, ty, bx, by);
    GdkWindow* bin = tree->get_bin_window()->gobj();
    Halcyra::Test::send_button(bin, GDK_BUTTON_PRESS, bx, by, 1);
    Halcyra::Test::send_button(bin, GDK_BUTTON_RELEASE, bx, by, 1);
    Halcyra::Test::drain_main_loop();
    EXPECT_TRUE(tree->is_selected(*entry));
  }
  // The paned and what it holds are locals of this test, so they leave the window before they are
  // destroyed.
  window->remove();
}
